// The catalogue's records against the reference lists: every group's size
// and methods, every key, and every pairing of identifier and open-up method.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/app_catalog.h"
#include "catalogue/printers.h"

namespace {

using Method = OpenUpAXTreeMethod;

// One reference group. Two sums must each equal records: bundleIdentifiers.size() plus
// names.size(), and the four perMethod slots plus withoutMethod. For group A, 15 identifiers and
// no names give 15, and 1 + 2 + 0 + 0 + 12 = 15; the tests check both against the catalogue.
struct Group {
    const char* label;
    // Pointer to the catalogue's static accessor for this group's records, called afresh by each
    // test that walks the groups.
    const AppCatalog::Apps& (*apps)();
    int records;
    // Records per method, in the order of the enumeration's cases.
    int perMethod[4];
    // Records whose method is absent; compared with the fifth tally slot, which methodIndex gives
    // to nullopt.
    int withoutMethod;
    std::vector<std::string> bundleIdentifiers;
    // Records named by display name, whose identifiers are ours to choose.
    std::vector<std::string> names;
};

// Built on first call as a function-local static and returned by reference, so every test reads
// one shared table.
const std::vector<Group>& groups() {
    // Summed over all groups, the per-method slots give 16, 56, 1 and 1, and withoutMethod gives
    // 165. These match the overall totals checked on the shared catalogue. The J entry has no
    // records and all counts zero.
    static const std::vector<Group> all{
    {"Digits", &AppCatalog::appsDigits, 2, {0, 1, 0, 0}, 1,
     {"com.1password.1password", "com.agilebits.onepassword7"},
     {}},
    {"A", &AppCatalog::appsA, 15, {1, 2, 0, 0}, 12,
     {"com.apple.ActivityMonitor", "com.adobe.AfterEffects", "com.adobe.illustrator",
     "it.bloop.airmail2", "com.apple.airport.airportutility", "io.alacritty", "org.alacritty",
     "com.runningwithcrayons.Alfred", "net.ankiweb.dtop", "com.anytype.anytype", "com.apple.AppStore",
     "company.thebrowser.Browser", "com.electron.asana", "com.apple.audio.AudioMIDISetup",
     "com.apple.Automator"},
     {}},
    {"B", &AppCatalog::appsB, 12, {1, 2, 0, 0}, 9,
     {"com.basecamp.basecamp3", "com.barebones.bbedit", "net.shinyfrog.bear", "com.hogbaysoftware.Bike",
     "com.bitwarden.desktop", "com.apple.BluetoothFileExchange", "com.apple.iBooksX",
     "com.apple.bootcampassistant", "com.brave.Browser", "com.install4j.9806-1938-4586-6531.70",
     "com.busymac.busycal3"},
     {"Bartender"}},
    {"C", &AppCatalog::appsC, 13, {0, 3, 0, 0}, 10,
     {"com.apple.calculator", "com.apple.iCal", "com.canva.CanvaDesktop", "com.chat2db.pro",
     "com.apple.Chess", "com.coconut-flavour.coconutBattery", "com.clickup.desktop-app",
     "com.apple.ColorSyncUtility", "com.apple.Console", "com.apple.AddressBook",
     "com.coteditor.CotEditor", "com.lukilabs.lukiapp", "com.cron.electron"},
     {}},
    {"D", &AppCatalog::appsD, 13, {0, 3, 0, 0}, 10,
     {"com.kapeli.dashdoc", "com.bloombuilt.dayone-mac", "com.devon-technologies.think3",
     "com.apple.Dictionary", "com.apple.DigitalColorMeter", "com.hnc.Discord", "com.hnc.DiscordCanary",
     "com.hnc.DiscordPTB", "com.apple.DiskUtility", "com.docker.docker", "com.electron.dockerdesktop",
     "com.agiletortoise.Drafts-OSX", "com.getdropbox.dropbox"},
     {}},
    {"E", &AppCatalog::appsE, 2, {0, 1, 0, 0}, 1,
     {"im.riot.app", "com.editrocket.EditRocket"},
     {}},
    {"F", &AppCatalog::appsF, 10, {2, 3, 0, 0}, 5,
     {"com.apple.FaceTime", "com.flexibits.fantastical2.mac", "org.ferdium.ferdium-app",
     "com.figma.Desktop", "com.figma.DesktopBeta.dua", "com.apple.findmy", "org.mozilla.firefox",
     "org.mozilla.firefoxdeveloperedition", "com.apple.FontBook", "co.fluder.FSNotes"},
     {}},
    {"G", &AppCatalog::appsG, 6, {1, 1, 0, 0}, 4,
     {"com.yoyogames.gms2", "com.github.GitHubClient", "com.goodnotesapp.x", "com.google.Chrome",
     "org.godotengine.godot", "com.apple.grapher"},
     {}},
    {"H", &AppCatalog::appsH, 9, {0, 4, 0, 0}, 5,
     {"org.hammerspoon.Hammerspoon", "com.pointum.hazeover", "app.height", "app.projectmeta.projectmeta",
     "com.hey.app.desktop", "com.heynote.app", "com.apple.Home", "co.zeit.hyper"},
     {"Homerow"}},
    {"I", &AppCatalog::appsI, 8, {0, 1, 0, 0}, 7,
     {"pro.writer.mac", "com.apple.Image_Capture", "org.inkscape.Inkscape", "com.insomnia.app",
     "com.jetbrains.intellij", "com.jetbrains.intellij.ce", "com.googlecode.iterm2"},
     {"ImageOptim"}},
    {"J", &AppCatalog::appsJ, 0, {0, 0, 0, 0}, 0,
     {},
     {}},
    {"K", &AppCatalog::appsK, 4, {0, 0, 0, 0}, 4,
     {"com.apple.keychainaccess", "com.apple.iWork.Keynote"},
     {"Keystrel", "kitty"}},
    {"L", &AppCatalog::appsL, 6, {1, 4, 0, 0}, 1,
     {"com.apple.launchpad.launcher", "com.electron.kontena-lens", "org.mozilla.librewolf", "com.linear",
     "com.getflywheel.lightning.local", "com.electron.logseq"},
     {}},
    {"M", &AppCatalog::appsM, 21, {1, 3, 0, 1}, 16,
     {"org.vim.MacVim", "com.crowdcafe.windowmagnet", "com.apple.mail", "com.freron.MailMate",
     "com.mailspring.mailspring", "com.apple.Maps", "Mattermost.Desktop", "com.redlex.mellel5",
     "com.apple.MobileSMS", "com.facebook.archon.developerID", "com.microsoft.edgemac",
     "com.microsoft.onenote.mac", "com.microsoft.Outlook", "com.microsoft.rdc.macos",
     "com.microsoft.teams", "com.microsoft.teams2", "com.microsoft.Word", "com.apple.MigrateAssistant",
     "com.ideasoncanvas.mindnode.macos", "com.apple.exposelauncher", "com.apple.Music"},
     {}},
    {"N", &AppCatalog::appsN, 8, {0, 3, 0, 0}, 5,
     {"com.neovide.neovide", "md.nota.macos", "com.digitalworkroom.noted.mac", "com.apple.Notes",
     "notion.id", "com.github.notion-repackaged", "com.apple.iWork.Numbers"},
     {"Notable"}},
    {"O", &AppCatalog::appsO, 2, {0, 1, 0, 0}, 1,
     {"md.obsidian", "com.omnigroup.OmniOutliner5"},
     {}},
    {"P", &AppCatalog::appsP, 13, {0, 2, 0, 0}, 11,
     {"com.apple.iWork.Pages", "com.cocoatech.PathFinder", "com.apple.PhotoBooth", "com.apple.Photos",
     "com.jetbrains.PhpStorm", "com.pixelmatorteam.pixelmator.x", "com.readitlater.PocketMac",
     "com.apple.podcasts", "com.postmanlabs.mac", "com.apple.Preview"},
     {"Patterns", "PDF Squeezer", "port"}},
    {"Q", &AppCatalog::appsQ, 2, {0, 1, 0, 0}, 1,
     {"com.tencent.qq", "com.apple.QuickTimePlayerX"},
     {}},
    {"R", &AppCatalog::appsR, 11, {0, 5, 0, 0}, 6,
     {"io.raindrop.macapp", "com.rambox", "com.raycast.macos", "com.razorsql.RazorSQL",
     "app.reflect.ReflectDesktop", "com.apple.reminders", "io.remnote", "com.jetbrains.rider",
     "com.roam-research.desktop-app", "org.rstudio.RStudio"},
     {"Rio"}},
    {"S", &AppCatalog::appsS, 30, {1, 7, 1, 0}, 21,
     {"com.apple.Safari", "net.telestream.screenflow10", "com.apple.screenshot.launcher",
     "com.apple.ScriptEditor2", "com.apple.SFSymbols", "com.rdbrck.shift", "com.apple.shortcuts",
     "org.whispersystems.signal-desktop", "com.apple.siri.launcher", "com.bohemiancoding.sketch3",
     "com.skype.skype", "com.tinyspeck.slackmacgap", "com.readdle.smartemail-Mac",
     "com.readdle.SparkDesktop", "com.readdle.SparkDesktop-setapp", "com.spotify.client",
     "org.spyder-ide.Spyder", "com.valvesoftware.steam", "com.apple.Stickies", "com.apple.stocks",
     "com.install4j.8357-7994-5030-9105.837", "com.sublimemerge", "com.sublimetext.4",
     "se.bitfield.Submarine", "com.sunsama.native-app", "com.superhuman.electron",
     "com.apple.SystemProfiler", "com.apple.systempreferences"},
     {"Smultron", "Subler"}},
    {"T", &AppCatalog::appsT, 19, {1, 2, 0, 0}, 16,
     {"com.tinyapp.TablePlus", "com.SuchnSuch.Tangent", "app.cyan.taio", "ru.keepcoder.Telegram",
     "com.tdesktop.Telegram", "org.telegram.desktop", "com.apple.TextEdit", "com.apple.Terminal",
     "de.zettelkasten.TheArchive", "com.culturedcode.ThingsMac", "org.mozilla.thunderbird",
     "com.apple.backup.launcher", "com.todoist.mac.Todoist", "com.toggl.toggldesktop.TogglDesktop",
     "com.panic.Transmit", "com.apple.TV"},
     {"Texts", "Transmission", "Typora"}},
    {"U", &AppCatalog::appsU, 4, {0, 2, 0, 0}, 2,
     {"com.idmcomp.uex", "com.unity3d.UnityEditor5.x", "com.unity3d.unityhub", "com.getupnote.desktop"},
     {}},
    {"V", &AppCatalog::appsV, 8, {3, 1, 0, 0}, 4,
     {"com.vimcal.app", "com.microsoft.VSCode", "com.microsoft.VSCodeInsiders", "com.vivaldi.Vivaldi",
     "org.videolan.vlc", "com.apple.VoiceMemos", "com.apple.VoiceOverUtility"},
     {"Vimac"}},
    {"W", &AppCatalog::appsW, 10, {0, 3, 0, 0}, 7,
     {"dev.warp.Warp-Stable", "com.webcatalog.jordan", "com.jetbrains.WebStorm", "com.tencent.xinWeChat",
     "desktop.WhatsApp", "net.whatsapp.WhatsApp", "WhatsApp", "signal", "com.wireguard.macos"},
     {"WezTerm"}},
    {"X", &AppCatalog::appsX, 3, {0, 0, 0, 0}, 3,
     {"com.apple.dt.Xcode", "com.iconfactory.xScope", "cn.xterminal.www"},
     {}},
    {"Y", &AppCatalog::appsY, 3, {0, 1, 0, 0}, 2,
     {"com.yac.chat", "at.EternalStorms.Yoink", "ynote-desktop"},
     {}},
    {"Z", &AppCatalog::appsZ, 5, {4, 0, 0, 0}, 1,
     {"us.zoom.xos", "org.zotero.zotero", "org.zotero.zotero-beta", "org.zotero.zotero-dev",
     "org.zotero.zotero-source"},
     {}},
    };
    return all;
}

// One expected lookup result. method is not optional, so every listed pairing names a method;
// records without one appear only in the groups.
struct Pairing {
    // Expected display name of the record found; several pairings share a name but differ in
    // identifier.
    std::string name;
    std::optional<std::string> bundleIdentifier;  // absent: ours to choose
    Method method;
};

// Built once as a static. The pairing test tallies it per method and requires 16 and 56 for the
// two common methods, matching slots 0 and 1 of the overall totals. Exactly one entry lacks an
// identifier and is resolved by its name instead.
const std::vector<Pairing>& pairings() {
    static const std::vector<Pairing> all{
    {"Arc", "company.thebrowser.Browser", Method::enhancedUserInterfaceAttribute},
    {"Brave Browser", "com.brave.Browser", Method::enhancedUserInterfaceAttribute},
    {"Firefox", "org.mozilla.firefox", Method::enhancedUserInterfaceAttribute},
    {"Firefox Developer Edition", "org.mozilla.firefoxdeveloperedition", Method::enhancedUserInterfaceAttribute},
    {"Google Chrome", "com.google.Chrome", Method::enhancedUserInterfaceAttribute},
    {"LibreWolf", "org.mozilla.librewolf", Method::enhancedUserInterfaceAttribute},
    {"Microsoft Edge", "com.microsoft.edgemac", Method::enhancedUserInterfaceAttribute},
    {"Shift", "com.rdbrck.shift", Method::enhancedUserInterfaceAttribute},
    {"Thunderbird", "org.mozilla.thunderbird", Method::enhancedUserInterfaceAttribute},
    {"Visual Studio Code", "com.microsoft.VSCode", Method::enhancedUserInterfaceAttribute},
    {"Visual Studio Code - Insiders", "com.microsoft.VSCodeInsiders", Method::enhancedUserInterfaceAttribute},
    {"Vivaldi", "com.vivaldi.Vivaldi", Method::enhancedUserInterfaceAttribute},
    {"Zotero", "org.zotero.zotero", Method::enhancedUserInterfaceAttribute},
    {"Zotero", "org.zotero.zotero-beta", Method::enhancedUserInterfaceAttribute},
    {"Zotero", "org.zotero.zotero-dev", Method::enhancedUserInterfaceAttribute},
    {"Zotero", "org.zotero.zotero-source", Method::enhancedUserInterfaceAttribute},
    {"1Password", "com.1password.1password", Method::manualAttribute},
    {"Anytype", "com.anytype.anytype", Method::manualAttribute},
    {"Asana", "com.electron.asana", Method::manualAttribute},
    {"Basecamp 3", "com.basecamp.basecamp3", Method::manualAttribute},
    {"Bitwarden", "com.bitwarden.desktop", Method::manualAttribute},
    {"Canva", "com.canva.CanvaDesktop", Method::manualAttribute},
    {"ClickUp", "com.clickup.desktop-app", Method::manualAttribute},
    {"Cron", "com.cron.electron", Method::manualAttribute},
    {"Discord", "com.hnc.Discord", Method::manualAttribute},
    {"Discord Canary", "com.hnc.DiscordCanary", Method::manualAttribute},
    {"Discord PTB", "com.hnc.DiscordPTB", Method::manualAttribute},
    {"Element", "im.riot.app", Method::manualAttribute},
    {"Ferdium", "org.ferdium.ferdium-app", Method::manualAttribute},
    {"Figma", "com.figma.Desktop", Method::manualAttribute},
    {"Figma Beta", "com.figma.DesktopBeta.dua", Method::manualAttribute},
    {"GitHub Desktop", "com.github.GitHubClient", Method::manualAttribute},
    {"Height", "app.height", Method::manualAttribute},
    {"Hepta", "app.projectmeta.projectmeta", Method::manualAttribute},
    {"HEY", "com.hey.app.desktop", Method::manualAttribute},
    {"Heynote", "com.heynote.app", Method::manualAttribute},
    {"Insomnia", "com.insomnia.app", Method::manualAttribute},
    {"Lens", "com.electron.kontena-lens", Method::manualAttribute},
    {"Linear", "com.linear", Method::manualAttribute},
    {"Local", "com.getflywheel.lightning.local", Method::manualAttribute},
    {"Logseq", "com.electron.logseq", Method::manualAttribute},
    {"Mailspring", "com.mailspring.mailspring", Method::manualAttribute},
    {"Mattermost", "Mattermost.Desktop", Method::manualAttribute},
    {"Microsoft Teams classic", "com.microsoft.teams", Method::manualAttribute},
    {"Nota", "md.nota.macos", Method::manualAttribute},
    {"Notion", "notion.id", Method::manualAttribute},
    {"Notion Enhanced", "com.github.notion-repackaged", Method::manualAttribute},
    {"Obsidian", "md.obsidian", Method::manualAttribute},
    {"port", std::nullopt, Method::manualAttribute},
    {"Postman", "com.postmanlabs.mac", Method::manualAttribute},
    {"QQ", "com.tencent.qq", Method::manualAttribute},
    {"Raindrop", "io.raindrop.macapp", Method::manualAttribute},
    {"Rambox", "com.rambox", Method::manualAttribute},
    {"Reflect", "app.reflect.ReflectDesktop", Method::manualAttribute},
    {"RemNote", "io.remnote", Method::manualAttribute},
    {"Roam Research", "com.roam-research.desktop-app", Method::manualAttribute},
    {"Signal", "org.whispersystems.signal-desktop", Method::manualAttribute},
    {"Skype", "com.skype.skype", Method::manualAttribute},
    {"Slack", "com.tinyspeck.slackmacgap", Method::manualAttribute},
    {"Spark Desktop", "com.readdle.SparkDesktop", Method::manualAttribute},
    {"Spark Desktop", "com.readdle.SparkDesktop-setapp", Method::manualAttribute},
    {"Sunsama", "com.sunsama.native-app", Method::manualAttribute},
    {"Superhuman", "com.superhuman.electron", Method::manualAttribute},
    {"Tangent", "com.SuchnSuch.Tangent", Method::manualAttribute},
    {"Todoist", "com.todoist.mac.Todoist", Method::manualAttribute},
    {"Unity Hub", "com.unity3d.unityhub", Method::manualAttribute},
    {"UpNote", "com.getupnote.desktop", Method::manualAttribute},
    {"Vimcal", "com.vimcal.app", Method::manualAttribute},
    {"WebCatalog", "com.webcatalog.jordan", Method::manualAttribute},
    {"WhatsApp", "desktop.WhatsApp", Method::manualAttribute},
    {"WhatsApp", "WhatsApp", Method::manualAttribute},
    {"Yac", "com.yac.chat", Method::manualAttribute},
    {"Spotify", "com.spotify.client", Method::spotifyCustomShit},
    {"Microsoft Teams (work or school)", "com.microsoft.teams2", Method::newMicrosoftTeamsCustomShit},
    };
    return all;
}

// Scans in the container's iteration order and returns a copy of the first record whose name
// matches byte for byte, or nullopt. For a repeated name only one record would come back. The
// names passed here all occur once: the groups' names lists and the pairing without an identifier.
std::optional<AppDetail> recordNamed(const AppCatalog::Apps& apps, const std::string& name) {
    for (const AppDetail& detail : apps)
        if (detail.name == name) return detail;
    return std::nullopt;
}

// Maps a method to its tally slot: a present method to its underlying value, an absent one to 4.
// So nullopt lands in slot 4, and arrays of five slots hold the four method cases followed by
// "none".
int methodIndex(const std::optional<Method>& method) { return method ? static_cast<int>(*method) : 4; }

}  // namespace

TEST(CatalogueContents, EachGroupHoldsItsListedKeysWithItsCountsPerMethod) {
    for (const Group& group : groups()) {
        SCOPED_TRACE(group.label);
        const AppCatalog::Apps& apps = group.apps();
        // The catalogue's group must have the reference size, and the next line checks that the
        // reference entry's own lists add up to that same size.
        EXPECT_EQ(apps.size(), static_cast<std::size_t>(group.records));
        EXPECT_EQ(group.bundleIdentifiers.size() + group.names.size(), static_cast<std::size_t>(group.records));

        int perMethod[5] = {0, 0, 0, 0, 0};
        // Tallies every record of the group into one of five slots, so the five slots always sum
        // to apps.size().
        for (const AppDetail& detail : apps) ++perMethod[methodIndex(detail.openUpAXTreeMethod)];
        // Streaming the slot index makes a failure name which method's count is off.
        for (int method = 0; method < 4; ++method) EXPECT_EQ(perMethod[method], group.perMethod[method]) << method;
        EXPECT_EQ(perMethod[4], group.withoutMethod);

        for (const std::string& identifier : group.bundleIdentifiers) {
            // The count must be exactly one: zero means the key is missing from this group, and
            // two means it is repeated within it.
            EXPECT_EQ(std::count_if(apps.begin(), apps.end(),
                                    [&](const AppDetail& d) { return d.bundleIdentifier == identifier; }),
                      1)
                << identifier;
        }
        // Records listed by name only need to exist here; their identifiers are checked elsewhere
        // through the lookup.
        for (const std::string& name : group.names) EXPECT_TRUE(recordNamed(apps, name)) << name;
    }
}

TEST(CatalogueContents, TheSharedCatalogueHoldsTheUnionWithTheOverallCounts) {
    const AppCatalog::Apps& apps = AppCatalog::shared().apps;
    // ASSERT stops the test, so the tallies below are never judged against a catalogue of the
    // wrong size.
    ASSERT_EQ(apps.size(), 239u);
    int perMethod[5] = {0, 0, 0, 0, 0};
    int vendors = 0;
    for (const AppDetail& detail : apps) {
        ++perMethod[methodIndex(detail.openUpAXTreeMethod)];
        // rfind starting at position 0 can only match at index 0, so this is a prefix test on the
        // identifier.
        if (detail.bundleIdentifier.rfind("com.apple.", 0) == 0) {
            ++vendors;
            // Every record under this prefix must be without a method; all 58 of them land in the
            // no-method slot.
            EXPECT_FALSE(detail.openUpAXTreeMethod) << detail.bundleIdentifier;
        }
    }
    EXPECT_EQ(vendors, 58);
    EXPECT_EQ(perMethod[0], 16);
    EXPECT_EQ(perMethod[1], 56);
    EXPECT_EQ(perMethod[2], 1);
    EXPECT_EQ(perMethod[3], 1);
    // With 16 + 56 + 1 + 1 + 165 = 239, every record falls in exactly one slot.
    EXPECT_EQ(perMethod[4], 165);
    // An empty group still has a callable accessor that returns an empty container.
    EXPECT_TRUE(AppCatalog::appsJ().empty());
}

TEST(CatalogueContents, EveryListedPairingIsFoundByTheLookup) {
    const AppCatalog& catalog = AppCatalog::shared();
    std::map<Method, int> seen;
    for (const Pairing& pairing : pairings()) {
        SCOPED_TRACE(pairing.name);
        std::string identifier;
        if (pairing.bundleIdentifier) {
            identifier = *pairing.bundleIdentifier;
        } else {
            // Only the pairing without an identifier takes this branch. Its identifier is read
            // from the catalogue's record of that name, so the lookup below is still exercised.
            std::optional<AppDetail> named = recordNamed(catalog.apps, pairing.name);
            ASSERT_TRUE(named);
            identifier = named->bundleIdentifier;
        }
        std::optional<AppDetail> found = catalog.appDetail(identifier);
        ASSERT_TRUE(found) << identifier;
        // Matching the name guards against an identifier that resolves to a different record with
        // the right method.
        EXPECT_EQ(found->name, pairing.name);
        EXPECT_EQ(found->openUpAXTreeMethod, pairing.method);
        // Counts pairings per method; std::map value-initialises a missing key to zero before the
        // increment.
        ++seen[pairing.method];
    }
    // The lists cover every record that has a method.
    EXPECT_EQ(seen[Method::enhancedUserInterfaceAttribute], 16);
    // Only the two common methods are checked here; the other two each have a single pairing.
    EXPECT_EQ(seen[Method::manualAttribute], 56);
}

TEST(CatalogueContents, EveryKeyIsFoundAndOnlyListedPairingsHaveAMethod) {
    const AppCatalog& catalog = AppCatalog::shared();
    std::set<std::string> paired;
    for (const Pairing& pairing : pairings())
        if (pairing.bundleIdentifier) paired.insert(*pairing.bundleIdentifier);
    for (const Group& group : groups()) {
        for (const std::string& identifier : group.bundleIdentifiers) {
            std::optional<AppDetail> found = catalog.appDetail(identifier);
            ASSERT_TRUE(found) << identifier;
            EXPECT_EQ(found->bundleIdentifier, identifier);
            // A method must be present exactly when the identifier appears in some pairing. A
            // paired record without a method fails, and so does an unpaired one with a method.
            EXPECT_EQ(found->openUpAXTreeMethod.has_value(), paired.count(identifier) == 1) << identifier;
        }
        for (const std::string& name : group.names) {
            std::optional<AppDetail> named = recordNamed(catalog.apps, name);
            ASSERT_TRUE(named) << name;
            // Looking the named record up by its own identifier must return an equal record, so an
            // identifier chosen for a named record must still be reachable through the lookup.
            EXPECT_EQ(catalog.appDetail(named->bundleIdentifier), named);
            // "port" is the only named record with a method, matching the single pairing that has
            // no identifier.
            EXPECT_EQ(named->openUpAXTreeMethod.has_value(), name == "port") << name;
        }
    }
}

TEST(CatalogueContents, VariantsOfOneApplicationKeepTheirOwnMethods) {
    const AppCatalog& catalog = AppCatalog::shared();
    // Identifiers of one application family with the method each must carry, nullopt meaning none.
    // For example, one of the three identifiers sharing a name has no method while the other two
    // use manualAttribute.
    const std::vector<std::pair<std::string, std::optional<Method>>> cases{
        {"com.microsoft.teams", Method::manualAttribute},
        {"com.microsoft.teams2", Method::newMicrosoftTeamsCustomShit},
        {"desktop.WhatsApp", Method::manualAttribute},
        {"WhatsApp", Method::manualAttribute},
        {"net.whatsapp.WhatsApp", std::nullopt},
        {"com.readdle.SparkDesktop", Method::manualAttribute},
        {"com.readdle.SparkDesktop-setapp", Method::manualAttribute},
        {"com.readdle.smartemail-Mac", std::nullopt},
        {"com.1password.1password", Method::manualAttribute},
        {"com.agilebits.onepassword7", std::nullopt},
        {"org.zotero.zotero", Method::enhancedUserInterfaceAttribute},
        {"org.zotero.zotero-beta", Method::enhancedUserInterfaceAttribute},
        {"org.zotero.zotero-dev", Method::enhancedUserInterfaceAttribute},
        {"org.zotero.zotero-source", Method::enhancedUserInterfaceAttribute},
        {"io.alacritty", std::nullopt},
        {"org.alacritty", std::nullopt},
    };
    for (const auto& [identifier, method] : cases) {
        std::optional<AppDetail> found = catalog.appDetail(identifier);
        ASSERT_TRUE(found) << identifier;
        // Comparing optionals checks presence as well as value, so an unexpected method on a
        // nullopt case fails.
        EXPECT_EQ(found->openUpAXTreeMethod, method) << identifier;
    }
}

TEST(CatalogueContents, NamesFollowTheirGroupsAndOnlyTheListedNamesRepeat) {
    for (const Group& group : groups()) {
        SCOPED_TRACE(group.label);
        for (const AppDetail& detail : group.apps()) {
            // ASSERT because calling front() on an empty name would be undefined.
            ASSERT_FALSE(detail.name.empty());
            // The cast keeps the byte non-negative, as isdigit and toupper require. A value of
            // 0x80 or above is the lead byte of a multi-byte UTF-8 sequence, so no ASCII letter
            // test applies to it.
            const unsigned char initial = static_cast<unsigned char>(detail.name.front());
            if (std::string(group.label) == "Digits") {
                EXPECT_TRUE(std::isdigit(initial)) << detail.name;
            } else if (initial >= 0x80) {
                // The one name in Chinese script is filed under Y.
                EXPECT_EQ(std::string(group.label), "Y") << detail.name;
                EXPECT_EQ(detail.bundleIdentifier, "ynote-desktop");
            } else {
                // Upper-casing only the first byte lets lower-case names sit under their capital
                // letter. "kitty" goes under K and "port" under P.
                EXPECT_EQ(std::toupper(initial), group.label[0]) << detail.name;
            }
        }
    }

    std::map<std::string, int> perName;
    // Counts every display name across the whole catalogue; the map's missing entries start at
    // zero.
    for (const AppDetail& detail : AppCatalog::shared().apps) ++perName[detail.name];
    std::map<std::string, int> repeated;
    for (const auto& [name, count] : perName)
        if (count > 1) repeated[name] = count;
    const std::map<std::string, int> expected{
        {"Alacritty", 2}, {"Spark Desktop", 2}, {"Telegram", 2}, {"WhatsApp", 3}, {"Zotero", 4}};
    // Exact map equality: a newly repeated name, or a changed count for a listed one, fails the
    // test.
    EXPECT_EQ(repeated, expected);
}

TEST(CatalogueContents, IdentifiersAreNonEmptyAndDistinctIgnoringCase) {
    std::set<std::string> folded;
    for (const AppDetail& detail : AppCatalog::shared().apps) {
        EXPECT_FALSE(detail.bundleIdentifier.empty()) << detail.name;
        std::string lower = detail.bundleIdentifier;
        // tolower is applied byte by byte, so only ASCII letters are folded under the default
        // locale; other bytes pass through unchanged.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // insert reports false when the folded form is already present, which catches two
        // identifiers that differ only in letter case.
        EXPECT_TRUE(folded.insert(lower).second) << detail.bundleIdentifier;
    }
}
