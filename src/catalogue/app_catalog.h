#pragma once
// The built-in catalogue of applications, keyed by bundle identifier. For each
// application it records whether, and how, its accessibility tree has to be
// opened up before its scroll areas can be found; the activation handler
// looks every newly active application up here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

#include "catalogue/app_family.h"

// How an application's accessibility tree is opened up, each case naming the
// open-up routine that the activation handler starts for it.
enum class OpenUpAXTreeMethod : std::uint8_t {
    enhancedUserInterfaceAttribute,  // openUpAXTreeWithEnhancedUserInterface(pid:)
    manualAttribute,                 // openUpAXTreeWithManualAccessibility(pid:)
    spotifyCustomShit,               // openUpAXTreeWithBothAttributes(pid:)
    newMicrosoftTeamsCustomShit,     // openUpAXTreeOfNewTeamsHelper(), on the companion process
};

// One catalogued application. Only the method drives behaviour; the name,
// the advice text and the family suggestions are carried for people.
struct AppDetail {
    std::string name;              // display name; variants of one application share it
    std::string bundleIdentifier;  // the lookup key, unique within the catalogue
    std::string text;              // advice for users of a modal-keyboard editor
    std::unordered_set<AppFamily> familySuggestions;
    std::optional<OpenUpAXTreeMethod> openUpAXTreeMethod;  // absent: needs nothing

    // All five fields; strings up to canonical equivalence, the family sets
    // by membership.
    friend bool operator==(const AppDetail& a, const AppDetail& b);

    // Agrees with equality: strings are hashed in canonical form and the
    // family set by an order-independent combination of its members.
    std::size_t hash() const;
};

template <>
struct std::hash<AppDetail> {
    std::size_t operator()(const AppDetail& detail) const { return detail.hash(); }
};

class AppCatalog {
public:
    using Apps = std::unordered_set<AppDetail>;

    // The program-wide catalogue, built by the first access (from any thread)
    // and never replaced.
    static AppCatalog& shared();

    // Holds the union of all the group sets below.
    AppCatalog();
    virtual ~AppCatalog() = default;

    // The record whose bundle identifier equals `bundleIdentifier` (the whole
    // string, case-sensitive, up to canonical equivalence), as a copy; absent
    // for an absent key or an identifier that is not catalogued.
    virtual std::optional<AppDetail> appDetail(const std::optional<std::string>& bundleIdentifier) const;

    Apps apps;

    // The records, grouped by the initial of the display name (a letter in
    // either case; digits together). Each is built once, on first use.
    static const Apps& appsDigits();
    static const Apps& appsA();
    static const Apps& appsB();
    static const Apps& appsC();
    static const Apps& appsD();
    static const Apps& appsE();
    static const Apps& appsF();
    static const Apps& appsG();
    static const Apps& appsH();
    static const Apps& appsI();
    static const Apps& appsJ();
    static const Apps& appsK();
    static const Apps& appsL();
    static const Apps& appsM();
    static const Apps& appsN();
    static const Apps& appsO();
    static const Apps& appsP();
    static const Apps& appsQ();
    static const Apps& appsR();
    static const Apps& appsS();
    static const Apps& appsT();
    static const Apps& appsU();
    static const Apps& appsV();
    static const Apps& appsW();
    static const Apps& appsX();
    static const Apps& appsY();
    static const Apps& appsZ();
};
