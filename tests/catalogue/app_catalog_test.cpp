// The catalogue's lookup, its shared instance, and what makes two records
// the same record.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "catalogue/app_catalog.h"
#include "catalogue/printers.h"

namespace {

using Method = OpenUpAXTreeMethod;

// Returns the shared catalogue's method for an identifier. Two cases both come back as nullopt: no
// record at all, and a record whose method is absent. So the expected values passed in below are
// real methods, which tell the cases apart.
std::optional<Method> methodFor(const std::optional<std::string>& bundleIdentifier) {
    std::optional<AppDetail> found = AppCatalog::shared().appDetail(bundleIdentifier);
    return found ? found->openUpAXTreeMethod : std::nullopt;
}

// Builds a fresh baseline record with every field set, so each equality test can change one field
// of a copy and compare it with another call's result.
AppDetail sample() {
    return AppDetail{"Sample", "org.example.sample", "Opens up on its own.", {AppFamily::keyMapping}, Method::manualAttribute};
}

}  // namespace

TEST(AppCatalogLookup, MatchesWholeIdentifiersExactly) {
    const AppCatalog& catalog = AppCatalog::shared();

    std::optional<AppDetail> spotify = catalog.appDetail("com.spotify.client");
    ASSERT_TRUE(spotify);
    EXPECT_EQ(spotify->name, "Spotify");
    EXPECT_EQ(spotify->bundleIdentifier, "com.spotify.client");
    EXPECT_EQ(spotify->openUpAXTreeMethod, Method::spotifyCustomShit);

    std::optional<AppDetail> safari = catalog.appDetail("com.apple.Safari");
    ASSERT_TRUE(safari);
    // The record exists but carries no method; an absent method is a value of its own, not a
    // lookup miss.
    EXPECT_FALSE(safari->openUpAXTreeMethod);

    EXPECT_EQ(methodFor("com.microsoft.teams2"), Method::newMicrosoftTeamsCustomShit);
    EXPECT_EQ(methodFor("com.microsoft.teams"), Method::manualAttribute);
    EXPECT_EQ(methodFor("WhatsApp"), Method::manualAttribute);

    // No case folding, trimming, prefix or suffix matching.
    for (const char* miss : {"COM.SPOTIFY.CLIENT", "com.spotify.Client", "com.microsoft.teams2.helper",
                             "com.microsoft", "spotify.client", " com.spotify.client", "com.spotify.client ",
                             "whatsapp", "", "org.example.unknown"}) {
        // Each near-miss is wrapped in std::string and quoted in the failure message, so leading
        // and trailing spaces show; the empty string also yields no record.
        EXPECT_FALSE(catalog.appDetail(std::string(miss))) << '"' << miss << '"';
    }
    // An absent identifier yields no record rather than an error.
    EXPECT_FALSE(catalog.appDetail(std::nullopt));
}

TEST(AppCatalogLookup, CanonicallyEquivalentKeysMatch) {
    // U+212A KELVIN SIGN decomposes to "K": the same text as the catalogued
    // identifier, though not the same bytes.
    std::optional<AppDetail> found = AppCatalog::shared().appDetail("com.apple.iWork.\u212Aeynote");
    ASSERT_TRUE(found);
    // The returned record carries the catalogued spelling, not the query's bytes, so callers
    // always see one form of the key.
    EXPECT_EQ(found->bundleIdentifier, "com.apple.iWork.Keynote");
}

TEST(AppCatalogLookup, HandsOutCopies) {
    AppCatalog& catalog = AppCatalog::shared();
    std::optional<AppDetail> copy = catalog.appDetail("com.spotify.client");
    ASSERT_TRUE(copy);
    // Mutating the returned record, even through a non-const catalogue reference, must leave the
    // shared record untouched; the next two lookups show that both the method and the name
    // survived.
    copy->openUpAXTreeMethod.reset();
    copy->name = "changed";
    EXPECT_EQ(methodFor("com.spotify.client"), Method::spotifyCustomShit);
    EXPECT_EQ(catalog.appDetail("com.spotify.client")->name, "Spotify");
}

TEST(AppCatalogSharedDeathTest, IsBuiltOnceUnderConcurrentFirstUse) {
    // The thread-safe style runs the statement in a fresh copy of this
    // program, so the first use of the shared catalogue really happens here,
    // from eight threads at once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process exits 0 only when every thread saw the address a later call returns and
    // the catalogue holds the reference total of 239 records; the empty message accepts any output
    // on stderr.
    EXPECT_EXIT(
        {
            std::vector<const AppCatalog*> seen(8, nullptr);
            std::atomic<bool> go{false};
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < seen.size(); ++i) {
                // Each thread captures its own index by value and the vector and flag by
                // reference. It spins until the flag is set, so the eight calls to shared() race.
                // Each writes only its own slot, and join orders those writes before the checks.
                threads.emplace_back([&, i] {
                    while (!go.load()) std::this_thread::yield();
                    seen[i] = &AppCatalog::shared();
                });
            }
            go = true;
            for (std::thread& thread : threads) thread.join();
            bool same = true;
            for (const AppCatalog* catalog : seen) same = same && catalog == &AppCatalog::shared();
            std::exit(same && AppCatalog::shared().apps.size() == 239 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AppCatalogShared, AFreshCatalogueEqualsTheShared) {
    AppCatalog fresh;
    // A default-constructed catalogue is a separate object but builds the same records, compared
    // element by element through the records' equality.
    EXPECT_NE(&fresh, &AppCatalog::shared());
    EXPECT_EQ(fresh.apps, AppCatalog::shared().apps);
}

TEST(AppDetailEquality, CoversEveryField) {
    const AppDetail base = sample();
    EXPECT_EQ(base, sample());

    // Six copies of the base, each changed in exactly one way; the name and identifier variants
    // differ only in letter case, so these comparisons must be case-sensitive.
    std::vector<AppDetail> variants(6, base);
    variants[0].name = "sample";
    variants[1].bundleIdentifier = "org.example.Sample";
    variants[2].text = "Opens up on its own!";
    variants[3].familySuggestions = {AppFamily::keyMapping, AppFamily::hybrid};
    variants[4].openUpAXTreeMethod = Method::enhancedUserInterfaceAttribute;
    // An absent method must differ from the base's present one, as a different present method must
    // too.
    variants[5].openUpAXTreeMethod.reset();
    for (const AppDetail& variant : variants) {
        // Both argument orders are checked, so a comparison that reads only one side's fields
        // fails.
        EXPECT_NE(variant, base);
        EXPECT_NE(base, variant);
    }
}

TEST(AppDetailEquality, FamilySetsCompareAndHashRegardlessOfInsertionOrder) {
    AppDetail forwards = sample();
    AppDetail backwards = sample();
    forwards.familySuggestions.clear();
    backwards.familySuggestions.clear();
    // A small bucket count forces collisions, so the two sets really iterate
    // in different orders.
    forwards.familySuggestions.rehash(1);
    backwards.familySuggestions.rehash(1);
    // Both sets receive the same six ordinals, cast from int, in opposite orders.
    for (int ordinal = 0; ordinal <= 5; ++ordinal) forwards.familySuggestions.insert(static_cast<AppFamily>(ordinal));
    for (int ordinal = 5; ordinal >= 0; --ordinal) backwards.familySuggestions.insert(static_cast<AppFamily>(ordinal));

    const std::vector<AppFamily> forwardsOrder(forwards.familySuggestions.begin(), forwards.familySuggestions.end());
    const std::vector<AppFamily> backwardsOrder(backwards.familySuggestions.begin(), backwards.familySuggestions.end());
    // If the two iteration orders happened to agree, the test would prove nothing, so it stops
    // here rather than pass vacuously.
    ASSERT_NE(forwardsOrder, backwardsOrder);

    EXPECT_EQ(forwards, backwards);
    EXPECT_EQ(forwards.hash(), backwards.hash());
    // The std::hash specialisation must agree with hash(), since unordered containers call it.
    EXPECT_EQ(std::hash<AppDetail>{}(forwards), forwards.hash());

    std::unordered_set<AppDetail> set{forwards};
    // insert reports false because the set already holds an equal record with an equal hash.
    EXPECT_FALSE(set.insert(backwards).second);
}

TEST(AppDetailEquality, CanonicallyEquivalentStringsAreEqualAndHashEqually) {
    AppDetail precomposed = sample();
    AppDetail decomposed = sample();
    precomposed.name = "Caf\u00e9";
    decomposed.name = "Cafe\u0301";
    EXPECT_EQ(precomposed, decomposed);
    // Equal records must hash equally, so the hash has to treat these two spellings alike just as
    // equality does; otherwise equal records would land in different buckets.
    EXPECT_EQ(precomposed.hash(), decomposed.hash());
}

TEST(AppDetailEquality, DifferentRecordsHashApart) {
    // Not a promise of the hash, but a hash that ignored a field would make
    // the catalogue's set degenerate; these differ in one field each.
    const AppDetail base = sample();
    AppDetail noFamilies = base;
    noFamilies.familySuggestions.clear();
    AppDetail noMethod = base;
    noMethod.openUpAXTreeMethod.reset();
    AppDetail otherMethod = base;
    otherMethod.openUpAXTreeMethod = Method::spotifyCustomShit;
    AppDetail otherText = base;
    otherText.text = "";
    const std::unordered_set<std::size_t> hashes{base.hash(), noFamilies.hash(), noMethod.hash(), otherMethod.hash(),
                                                 otherText.hash()};
    // Five records and five distinct hashes: a collision between any two would shrink the set
    // below five.
    EXPECT_EQ(hashes.size(), 5u);

    // Records of one name with different identifiers are distinct members.
    std::size_t zotero = 0;
    // Each exact name match adds one through the bool conversion. Four matches show that records
    // sharing a name but not an identifier are all kept.
    for (const AppDetail& detail : AppCatalog::shared().apps) zotero += detail.name == "Zotero";
    EXPECT_EQ(zotero, 4u);
}
