#pragma once
// The families a modal-keyboard editor sorts applications into, by how far it
// can drive their text through accessibility. The catalogue's records carry
// suggested families and the editing vocabulary keeps the current one; this
// program itself never decides anything by a family.

#include <cstdint>

enum class AppFamily : std::uint8_t {
    unassigned,         // never suggested
    fullAccessibility,  // text read and written through accessibility alone
    keyMapping,         // edits replayed as key presses
    hybrid,             // accessibility where it answers, key presses elsewhere
    inputFieldsOnly,    // only single-line input fields behave
    excluded,           // best left alone
};

// Families compare and hash by their ordinal; std::hash of an enumeration
// already hashes the underlying value, so no specialisation is needed.
