#include "platform/x11/selection_atoms.h"

#include <array>

namespace kestrim::x11 {

SelectionAtoms::SelectionAtoms(Display* display) {
    std::array<char*, 10> names{
        const_cast<char*>("CLIPBOARD"),         const_cast<char*>("TARGETS"),
        const_cast<char*>("MULTIPLE"),          const_cast<char*>("ATOM_PAIR"),
        const_cast<char*>("UTF8_STRING"),       const_cast<char*>("TEXT"),
        const_cast<char*>("INCR"),              const_cast<char*>("CLIPBOARD_MANAGER"),
        const_cast<char*>("SAVE_TARGETS"),      const_cast<char*>("KESTRIM_SELECTION"),
    };
    std::array<Atom, 10> atoms{};
    XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, atoms.data());
    clipboard = atoms[0];
    targets = atoms[1];
    multiple = atoms[2];
    atomPair = atoms[3];
    utf8String = atoms[4];
    text = atoms[5];
    incr = atoms[6];
    clipboardManager = atoms[7];
    saveTargets = atoms[8];
    transfer = atoms[9];
}

}  // namespace kestrim::x11
