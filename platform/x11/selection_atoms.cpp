#include "platform/x11/selection_atoms.h"

#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {

SelectionAtoms::SelectionAtoms(Connection& connection) {
    const auto atoms = connection.internAtoms({"CLIPBOARD", "TARGETS", "MULTIPLE", "ATOM_PAIR", "UTF8_STRING", "TEXT",
                                               "INCR", "CLIPBOARD_MANAGER", "SAVE_TARGETS", "KESTRIM_SELECTION"});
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
