#include "catalogue/app_catalog.h"

#include "catalogue/canonical_text.h"
#include "platform/hasher.h"

bool operator==(const AppDetail& a, const AppDetail& b) {
    return canonicallyEquivalent(a.name, b.name) &&
           canonicallyEquivalent(a.bundleIdentifier, b.bundleIdentifier) &&
           canonicallyEquivalent(a.text, b.text) && a.familySuggestions == b.familySuggestions &&
           a.openUpAXTreeMethod == b.openUpAXTreeMethod;
}

std::size_t AppDetail::hash() const {
    platform::Hasher hasher;
    hasher.combine(canonicalForm(name));
    hasher.combine(canonicalForm(bundleIdentifier));
    hasher.combine(canonicalForm(text));

    // A set's iteration order depends on how it was filled, so its members
    // are hashed apart, each seeded from the record so far, and folded with
    // exclusive-or.
    const std::uint64_t seed = platform::Hasher(hasher).finalize();
    std::uint64_t families = 0;
    for (AppFamily family : familySuggestions) {
        platform::Hasher member(seed);
        member.combine(static_cast<std::uint64_t>(family));
        families ^= member.finalize();
    }
    hasher.combine(families);

    if (openUpAXTreeMethod) {
        hasher.combine(std::uint64_t{1});
        hasher.combine(static_cast<std::uint64_t>(*openUpAXTreeMethod));
    } else {
        hasher.combine(std::uint64_t{0});
    }
    return static_cast<std::size_t>(hasher.finalize());
}

AppCatalog& AppCatalog::shared() {
    // A function-local static is initialised exactly once, also under
    // concurrent first calls.
    static AppCatalog* const catalog = new AppCatalog;  // never destroyed, see WindowServer::shared()
    return *catalog;
}

AppCatalog::AppCatalog() {
    for (const Apps* group :
         {&appsDigits(), &appsA(), &appsB(), &appsC(), &appsD(), &appsE(), &appsF(), &appsG(), &appsH(),
          &appsI(), &appsJ(), &appsK(), &appsL(), &appsM(), &appsN(), &appsO(), &appsP(), &appsQ(),
          &appsR(), &appsS(), &appsT(), &appsU(), &appsV(), &appsW(), &appsX(), &appsY(), &appsZ()}) {
        apps.insert(group->begin(), group->end());
    }
}

std::optional<AppDetail> AppCatalog::appDetail(const std::optional<std::string>& bundleIdentifier) const {
    if (!bundleIdentifier) return std::nullopt;
    // A walk rather than an index: at most a few hundred records, looked up
    // once per application activation.
    for (const AppDetail& detail : apps) {
        if (canonicallyEquivalent(detail.bundleIdentifier, *bundleIdentifier)) return detail;
    }
    return std::nullopt;
}
