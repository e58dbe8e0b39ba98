#include "tool/mcp/bounded_json.h"

namespace kestrim::tool::mcp {
namespace {

// Builds the value as nlohmann's own reader does, one event at a time, and
// stops at the first container past the depth limit.
class BoundedBuilder {
public:
    explicit BoundedBuilder(BoundedJson& out) : out_(out) {}

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(json::number_integer_t value) { return add(value); }
    bool number_unsigned(json::number_unsigned_t value) { return add(value); }
    bool number_float(json::number_float_t value, const std::string& text) {
        if (nextIsMessageId_) out_.numberIdTexts[messageIndex()] = text;
        return add(value);
    }
    bool string(std::string& value) { return add(std::move(value)); }
    bool binary(json::binary_t& value) { return add(std::move(value)); }

    bool start_object(size_t) { return open(json::object()); }
    bool start_array(size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& name) {
        // The members of a message: the value's own, or its elements' when it is an array.
        const bool messageLevel = open_.size() == 1 ? open_.back()->is_object()
                                                    : open_.size() == 2 && open_.front()->is_array();
        nextIsMessageId_ = messageLevel && name == "id";
        if (nextIsMessageId_) {
            // A repeated "id" replaces the value, so it forgets the text of the one before.
            if (out_.numberIdTexts.size() <= messageIndex()) out_.numberIdTexts.resize(messageIndex() + 1);
            out_.numberIdTexts[messageIndex()].reset();
        }
        member_ = &(*open_.back())[name];
        return true;
    }
    bool parse_error(size_t, const std::string&, const json::exception&) { return false; }

    json take() { return std::move(root_); }
    bool tooDeep() const { return tooDeep_; }

private:
    // The element of the outer array being read, or 0 for a lone message.
    size_t messageIndex() const {
        return open_.size() == 2 && open_.front()->is_array() ? open_.front()->size() - 1 : 0;
    }

    // Places a value where the reader is: the root, an array's next element
    // or the member whose key came last.
    json* place(json value) {
        nextIsMessageId_ = false;
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        if (open_.back()->is_array()) {
            open_.back()->push_back(std::move(value));
            return &open_.back()->back();
        }
        *member_ = std::move(value);
        return member_;
    }

    template <typename Value>
    bool add(Value&& value) {
        place(json(std::forward<Value>(value)));
        return true;
    }

    bool open(json container) {
        if (open_.size() >= kMaxJsonDepth) {
            tooDeep_ = true;
            return false;
        }
        open_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    BoundedJson& out_;
    json root_;
    std::vector<json*> open_;  // the containers being read, outermost first
    json* member_ = nullptr;
    bool nextIsMessageId_ = false;
    bool tooDeep_ = false;
};

}  // namespace

BoundedJson readBoundedJson(std::string_view text) {
    BoundedJson out;
    BoundedBuilder builder(out);
    const bool read = json::sax_parse(text, &builder);
    if (!read) {
        out.outcome = builder.tooDeep() ? BoundedJson::Outcome::TooDeep : BoundedJson::Outcome::NotJson;
        out.numberIdTexts.clear();
        return out;
    }
    out.outcome = BoundedJson::Outcome::Read;
    out.value = builder.take();
    return out;
}

}  // namespace kestrim::tool::mcp
