/*
 * Gives gtest PrintTo overloads so failed expectations show readable values: an OpenUpAXTreeMethod
 * by its enumerator name, an AppDetail as a one-line summary, and a Character as its quoted text.
 * The AppDetail printer reuses the enum printer for its optional method.
 */
#pragma once
// Readable failure messages for the catalogue's and the library's values.

#include <ostream>

#include "catalogue/app_catalog.h"
#include "catalogue/common.h"

// Indexed by the enumerator's integer value, so the names must stay in the enum's declared order.
inline void PrintTo(OpenUpAXTreeMethod method, std::ostream* out) {
    static const char* const names[] = {"enhancedUserInterfaceAttribute", "manualAttribute", "spotifyCustomShit",
                                        "newMicrosoftTeamsCustomShit"};
    *out << names[static_cast<int>(method)];
}

inline void PrintTo(const AppDetail& detail, std::ostream* out) {
    *out << "AppDetail{\"" << detail.name << "\", \"" << detail.bundleIdentifier << "\", text of "
         << detail.text.size() << " bytes, " << detail.familySuggestions.size() << " families, ";
    if (detail.openUpAXTreeMethod) {
        PrintTo(*detail.openUpAXTreeMethod, out);
    } else {
        *out << "no method";
    }
    *out << "}";
}

inline void PrintTo(const Character& character, std::ostream* out) { *out << "Character(\"" << character.text() << "\")"; }
