// The catalogue's records, one group per initial of the display name.
//
// What matters to this program is the pairing of bundle identifier and
// open-up method; every record without a method is still found by the lookup
// and simply leads to no open-up. The advice texts and family suggestions are
// left empty: nothing in this program reads them.

#include "catalogue/app_catalog.h"

#include <utility>

namespace {

// Short aliases for the four open-up methods keep each record on one line. Each alias stands for
// exactly one enumeration case, and the header's comment on that case names the routine the
// activation handler starts.
constexpr OpenUpAXTreeMethod enhancedUI = OpenUpAXTreeMethod::enhancedUserInterfaceAttribute;
constexpr OpenUpAXTreeMethod manual = OpenUpAXTreeMethod::manualAttribute;
constexpr OpenUpAXTreeMethod bothAttributes = OpenUpAXTreeMethod::spotifyCustomShit;
constexpr OpenUpAXTreeMethod teamsHelper = OpenUpAXTreeMethod::newMicrosoftTeamsCustomShit;

// Builds one record with an empty advice text, an empty family set and, by default, no method.
// Name and identifier are taken by value and moved in, so each string-literal argument is
// converted only once.
AppDetail app(std::string name, std::string bundleIdentifier,
              std::optional<OpenUpAXTreeMethod> openUpAXTreeMethod = std::nullopt) {
    // Aggregate initialisation follows the declaration order of AppDetail's fields (name,
    // bundleIdentifier, text, familySuggestions, openUpAXTreeMethod), so this line must change
    // with any reordering of those fields.
    return AppDetail{std::move(name), std::move(bundleIdentifier), "", {}, openUpAXTreeMethod};
}

}  // namespace

// Each group is a function-local static: built on its first call, with the language making that
// first initialisation thread-safe, and kept until the program exits. AppDetail equality covers
// all five fields, so two records with the same identifier but a different name or method would
// both be kept. The header's rule that identifiers are unique is therefore kept by hand, across
// every group.
const AppCatalog::Apps& AppCatalog::appsDigits() {
    static const Apps apps{
        app("1Password", "com.1password.1password", manual),
        app("1Password 7", "com.agilebits.onepassword7"),
    };
    return apps;
}

// Records are filed by the first character of the display name, not of the identifier. Since the
// set is unordered, listing order affects nothing. Two records here share a display name and
// differ only in the identifier's first label; both are needed because the lookup compares the
// whole identifier.
const AppCatalog::Apps& AppCatalog::appsA() {
    static const Apps apps{
        app("Activity Monitor", "com.apple.ActivityMonitor"),
        app("Adobe After Effects", "com.adobe.AfterEffects"),
        app("Adobe Illustrator", "com.adobe.illustrator"),
        app("Airmail", "it.bloop.airmail2"),
        app("AirPort Utility", "com.apple.airport.airportutility"),
        app("Alacritty", "io.alacritty"),
        app("Alacritty", "org.alacritty"),
        app("Alfred", "com.runningwithcrayons.Alfred"),
        app("Anki", "net.ankiweb.dtop"),
        app("Anytype", "com.anytype.anytype", manual),
        app("App Store", "com.apple.AppStore"),
        app("Arc", "company.thebrowser.Browser", enhancedUI),
        app("Asana", "com.electron.asana", manual),
        app("Audio MIDI Setup", "com.apple.audio.AudioMIDISetup"),
        app("Automator", "com.apple.Automator"),
    };
    return apps;
}

// The identifier made of numeric groups is matched as an opaque string like every other, since
// nothing in the catalogue parses identifiers. Every identifier here is ASCII, so canonical
// equivalence reduces to plain equality and the key must match exactly.
const AppCatalog::Apps& AppCatalog::appsB() {
    static const Apps apps{
        app("Bartender", "com.surteesstudios.Bartender"),
        app("Basecamp 3", "com.basecamp.basecamp3", manual),
        app("BBEdit", "com.barebones.bbedit"),
        app("Bear", "net.shinyfrog.bear"),
        app("Bike", "com.hogbaysoftware.Bike"),
        app("Bitwarden", "com.bitwarden.desktop", manual),
        app("Bluetooth File Exchange", "com.apple.BluetoothFileExchange"),
        app("Books", "com.apple.iBooksX"),
        app("Boot Camp Assistant", "com.apple.bootcampassistant"),
        app("Brave Browser", "com.brave.Browser", enhancedUI),
        app("Bundled Java Application 9806", "com.install4j.9806-1938-4586-6531.70"),
        app("BusyCal", "com.busymac.busycal3"),
    };
    return apps;
}

// A display name starting with a lower-case letter is filed in the same group as its upper-case
// form. The group letter is therefore case-insensitive, while the lookup key itself is
// case-sensitive.
const AppCatalog::Apps& AppCatalog::appsC() {
    static const Apps apps{
        app("Calculator", "com.apple.calculator"),
        app("Calendar", "com.apple.iCal"),
        app("Canva", "com.canva.CanvaDesktop", manual),
        app("Chat2DB", "com.chat2db.pro"),
        app("Chess", "com.apple.Chess"),
        app("coconutBattery", "com.coconut-flavour.coconutBattery"),
        app("ClickUp", "com.clickup.desktop-app", manual),
        app("ColorSync Utility", "com.apple.ColorSyncUtility"),
        app("Console", "com.apple.Console"),
        app("Contacts", "com.apple.AddressBook"),
        app("CotEditor", "com.coteditor.CotEditor"),
        app("Craft", "com.lukilabs.lukiapp"),
        app("Cron", "com.cron.electron", manual),
    };
    return apps;
}

// The three records that share one name stem differ only by a suffix on the identifier, and all
// carry manual. The lookup has no prefix or pattern matching, so each release channel of an
// application needs its own record.
const AppCatalog::Apps& AppCatalog::appsD() {
    static const Apps apps{
        app("Dash", "com.kapeli.dashdoc"),
        app("Day One", "com.bloombuilt.dayone-mac"),
        app("DEVONthink 3", "com.devon-technologies.think3"),
        app("Dictionary", "com.apple.Dictionary"),
        app("Digital Color Meter", "com.apple.DigitalColorMeter"),
        app("Discord", "com.hnc.Discord", manual),
        app("Discord Canary", "com.hnc.DiscordCanary", manual),
        app("Discord PTB", "com.hnc.DiscordPTB", manual),
        app("Disk Utility", "com.apple.DiskUtility"),
        app("Docker", "com.docker.docker"),
        app("Docker Desktop", "com.electron.dockerdesktop"),
        app("Drafts", "com.agiletortoise.Drafts-OSX"),
        app("Dropbox", "com.getdropbox.dropbox"),
    };
    return apps;
}

// Listing order here does not follow the alphabet, which is harmless in an unordered set.
const AppCatalog::Apps& AppCatalog::appsE() {
    static const Apps apps{
        app("Element", "im.riot.app", manual),
        app("EditRocket", "com.editrocket.EditRocket"),
    };
    return apps;
}

// The method is chosen per identifier, so each variant of an application restates it. Both records
// of one pair sharing a name stem carry enhancedUI, and both records of the other pair carry
// manual.
const AppCatalog::Apps& AppCatalog::appsF() {
    static const Apps apps{
        app("FaceTime", "com.apple.FaceTime"),
        app("Fantastical", "com.flexibits.fantastical2.mac"),
        app("Ferdium", "org.ferdium.ferdium-app", manual),
        app("Figma", "com.figma.Desktop", manual),
        app("Figma Beta", "com.figma.DesktopBeta.dua", manual),
        app("Find My", "com.apple.findmy"),
        app("Firefox", "org.mozilla.firefox", enhancedUI),
        app("Firefox Developer Edition", "org.mozilla.firefoxdeveloperedition", enhancedUI),
        app("Font Book", "com.apple.FontBook"),
        app("FSNotes", "co.fluder.FSNotes"),
    };
    return apps;
}

// Two records here are out of alphabetical order, with no effect on lookup or on the union the
// constructor builds.
const AppCatalog::Apps& AppCatalog::appsG() {
    static const Apps apps{
        app("GameMaker", "com.yoyogames.gms2"),
        app("GitHub Desktop", "com.github.GitHubClient", manual),
        app("GoodNotes", "com.goodnotesapp.x"),
        app("Google Chrome", "com.google.Chrome", enhancedUI),
        app("Godot", "org.godotengine.godot"),
        app("Grapher", "com.apple.grapher"),
    };
    return apps;
}

const AppCatalog::Apps& AppCatalog::appsH() {
    static const Apps apps{
        app("Hammerspoon", "org.hammerspoon.Hammerspoon"),
        app("HazeOver", "com.pointum.hazeover"),
        app("Height", "app.height", manual),
        app("Hepta", "app.projectmeta.projectmeta", manual),
        app("HEY", "com.hey.app.desktop", manual),
        app("Heynote", "com.heynote.app", manual),
        app("Home", "com.apple.Home"),
        app("Homerow", "com.superultra.Homerow"),
        app("Hyper", "co.zeit.hyper"),
    };
    return apps;
}

const AppCatalog::Apps& AppCatalog::appsI() {
    static const Apps apps{
        app("iA Writer", "pro.writer.mac"),
        app("Image Capture", "com.apple.Image_Capture"),
        app("ImageOptim", "net.pornel.ImageOptim"),
        app("Inkscape", "org.inkscape.Inkscape"),
        app("Insomnia", "com.insomnia.app", manual),
        app("IntelliJ IDEA", "com.jetbrains.intellij"),
        app("IntelliJ IDEA CE", "com.jetbrains.intellij.ce"),
        app("iTerm2", "com.googlecode.iterm2"),
    };
    return apps;
}

// An empty set keeps the per-letter interface complete and adds nothing to the constructor's
// union. A record later given a name starting with J only needs adding here.
const AppCatalog::Apps& AppCatalog::appsJ() {
    // No catalogued name begins with J.
    static const Apps apps{};
    return apps;
}

const AppCatalog::Apps& AppCatalog::appsK() {
    static const Apps apps{
        app("Keychain Access", "com.apple.keychainaccess"),
        app("Keynote", "com.apple.iWork.Keynote"),
        app("Keystrel", "app.keystrel.Keystrel"),
        app("kitty", "net.kovidgoyal.kitty"),
    };
    return apps;
}

const AppCatalog::Apps& AppCatalog::appsL() {
    static const Apps apps{
        app("Launchpad", "com.apple.launchpad.launcher"),
        app("Lens", "com.electron.kontena-lens", manual),
        app("LibreWolf", "org.mozilla.librewolf", enhancedUI),
        app("Linear", "com.linear", manual),
        app("Local", "com.getflywheel.lightning.local", manual),
        app("Logseq", "com.electron.logseq", manual),
    };
    return apps;
}

// This is the only record using teamsHelper. Per the header, its routine works on a companion
// process rather than the application's own, which is why it is a separate method. The older
// variant sharing the display-name prefix has its own identifier and takes manual, and the
// whole-string lookup keeps the two apart.
const AppCatalog::Apps& AppCatalog::appsM() {
    static const Apps apps{
        app("MacVim", "org.vim.MacVim"),
        app("Magnet", "com.crowdcafe.windowmagnet"),
        app("Mail", "com.apple.mail"),
        app("MailMate", "com.freron.MailMate"),
        app("Mailspring", "com.mailspring.mailspring", manual),
        app("Maps", "com.apple.Maps"),
        app("Mattermost", "Mattermost.Desktop", manual),
        app("Mellel 5", "com.redlex.mellel5"),
        app("Messages", "com.apple.MobileSMS"),
        app("Messenger", "com.facebook.archon.developerID"),
        app("Microsoft Edge", "com.microsoft.edgemac", enhancedUI),
        app("Microsoft OneNote", "com.microsoft.onenote.mac"),
        app("Microsoft Outlook", "com.microsoft.Outlook"),
        app("Microsoft Remote Desktop", "com.microsoft.rdc.macos"),
        app("Microsoft Teams classic", "com.microsoft.teams", manual),
        app("Microsoft Teams (work or school)", "com.microsoft.teams2", teamsHelper),
        app("Microsoft Word", "com.microsoft.Word"),
        app("Migration Assistant", "com.apple.MigrateAssistant"),
        app("MindNode", "com.ideasoncanvas.mindnode.macos"),
        app("Mission Control", "com.apple.exposelauncher"),
        app("Music", "com.apple.Music"),
    };
    return apps;
}

const AppCatalog::Apps& AppCatalog::appsN() {
    static const Apps apps{
        app("Neovide", "com.neovide.neovide"),
        app("Nota", "md.nota.macos", manual),
        app("Notable", "com.fabiospampinato.notable"),
        app("Noted", "com.digitalworkroom.noted.mac"),
        app("Notes", "com.apple.Notes"),
        app("Notion", "notion.id", manual),
        app("Notion Enhanced", "com.github.notion-repackaged", manual),
        app("Numbers", "com.apple.iWork.Numbers"),
    };
    return apps;
}

const AppCatalog::Apps& AppCatalog::appsO() {
    static const Apps apps{
        app("Obsidian", "md.obsidian", manual),
        app("OmniOutliner 5", "com.omnigroup.OmniOutliner5"),
    };
    return apps;
}

const AppCatalog::Apps& AppCatalog::appsP() {
    static const Apps apps{
        app("Pages", "com.apple.iWork.Pages"),
        app("Path Finder", "com.cocoatech.PathFinder"),
        app("Patterns", "com.krillapps.Patterns"),
        app("PDF Squeezer", "com.witt-software.PDF-Squeezer"),
        app("Photo Booth", "com.apple.PhotoBooth"),
        app("Photos", "com.apple.Photos"),
        app("PhpStorm", "com.jetbrains.PhpStorm"),
        app("Pixelmator Pro", "com.pixelmatorteam.pixelmator.x"),
        app("Pocket", "com.readitlater.PocketMac"),
        app("Podcasts", "com.apple.podcasts"),
        app("port", "com.port.desktop", manual),
        app("Postman", "com.postmanlabs.mac", manual),
        app("Preview", "com.apple.Preview"),
    };
    return apps;
}

const AppCatalog::Apps& AppCatalog::appsQ() {
    static const Apps apps{
        app("QQ", "com.tencent.qq", manual),
        app("QuickTime Player", "com.apple.QuickTimePlayerX"),
    };
    return apps;
}

const AppCatalog::Apps& AppCatalog::appsR() {
    static const Apps apps{
        app("Raindrop", "io.raindrop.macapp", manual),
        app("Rambox", "com.rambox", manual),
        app("Raycast", "com.raycast.macos"),
        app("RazorSQL", "com.razorsql.RazorSQL"),
        app("Reflect", "app.reflect.ReflectDesktop", manual),
        app("Reminders", "com.apple.reminders"),
        app("RemNote", "io.remnote", manual),
        app("Rider", "com.jetbrains.rider"),
        app("Rio", "com.raphaelamorim.rio"),
        app("Roam Research", "com.roam-research.desktop-app", manual),
        app("RStudio", "org.rstudio.RStudio"),
    };
    return apps;
}

// This group holds the only use of bothAttributes. Two records share a display name, both carry
// manual and differ only by a suffix on the identifier; the suffix makes a different key, so each
// needs its own record. Records here are not in strict alphabetical order either, with no effect.
const AppCatalog::Apps& AppCatalog::appsS() {
    static const Apps apps{
        app("Safari", "com.apple.Safari"),
        app("ScreenFlow 10", "net.telestream.screenflow10"),
        app("Screenshot", "com.apple.screenshot.launcher"),
        app("Script Editor", "com.apple.ScriptEditor2"),
        app("SF Symbols", "com.apple.SFSymbols"),
        app("Shift", "com.rdbrck.shift", enhancedUI),
        app("Shortcuts", "com.apple.shortcuts"),
        app("Signal", "org.whispersystems.signal-desktop", manual),
        app("Siri", "com.apple.siri.launcher"),
        app("Sketch", "com.bohemiancoding.sketch3"),
        app("Skype", "com.skype.skype", manual),
        app("Slack", "com.tinyspeck.slackmacgap", manual),
        app("Smultron", "com.peterborgapps.Smultron"),
        app("Spark", "com.readdle.smartemail-Mac"),
        app("Spark Desktop", "com.readdle.SparkDesktop", manual),
        app("Spark Desktop", "com.readdle.SparkDesktop-setapp", manual),
        app("Spotify", "com.spotify.client", bothAttributes),
        app("Spyder", "org.spyder-ide.Spyder"),
        app("Steam", "com.valvesoftware.steam"),
        app("Stickies", "com.apple.Stickies"),
        app("Stocks", "com.apple.stocks"),
        app("Standalone Java Application 8357", "com.install4j.8357-7994-5030-9105.837"),
        app("Subler", "org.galad.Subler"),
        app("Sublime Merge", "com.sublimemerge"),
        app("Sublime Text", "com.sublimetext.4"),
        app("Submarine", "se.bitfield.Submarine"),
        app("Sunsama", "com.sunsama.native-app", manual),
        app("Superhuman", "com.superhuman.electron", manual),
        app("System Information", "com.apple.SystemProfiler"),
        app("System Settings", "com.apple.systempreferences"),
    };
    return apps;
}

// Three records here share one display-name stem, and two share the exact display name. The set
// allows this because equality compares every field, not just the name.
const AppCatalog::Apps& AppCatalog::appsT() {
    static const Apps apps{
        app("TablePlus", "com.tinyapp.TablePlus"),
        app("Tangent", "com.SuchnSuch.Tangent", manual),
        app("Taio", "app.cyan.taio"),
        app("Telegram", "ru.keepcoder.Telegram"),
        app("Telegram Desktop", "com.tdesktop.Telegram"),
        app("Telegram", "org.telegram.desktop"),
        app("TextEdit", "com.apple.TextEdit"),
        app("Texts", "com.kishanbagaria.jack"),
        app("Terminal", "com.apple.Terminal"),
        app("The Archive", "de.zettelkasten.TheArchive"),
        app("Things", "com.culturedcode.ThingsMac"),
        app("Thunderbird", "org.mozilla.thunderbird", enhancedUI),
        app("Time Machine", "com.apple.backup.launcher"),
        app("Todoist", "com.todoist.mac.Todoist", manual),
        app("Toggl Track", "com.toggl.toggldesktop.TogglDesktop"),
        app("Transmission", "org.m0k.transmission"),
        app("Transmit", "com.panic.Transmit"),
        app("TV", "com.apple.TV"),
        app("Typora", "abnerworks.Typora"),
    };
    return apps;
}

const AppCatalog::Apps& AppCatalog::appsU() {
    static const Apps apps{
        app("UltraEdit", "com.idmcomp.uex"),
        app("Unity", "com.unity3d.UnityEditor5.x"),
        app("Unity Hub", "com.unity3d.unityhub", manual),
        app("UpNote", "com.getupnote.desktop", manual),
    };
    return apps;
}

// Both records of the editor pair carry enhancedUI. Leaving the method off one variant would give
// that variant no open-up while the other still gets one.
const AppCatalog::Apps& AppCatalog::appsV() {
    static const Apps apps{
        app("Vimac", "dexterleng.vimac"),
        app("Vimcal", "com.vimcal.app", manual),
        app("Visual Studio Code", "com.microsoft.VSCode", enhancedUI),
        app("Visual Studio Code - Insiders", "com.microsoft.VSCodeInsiders", enhancedUI),
        app("Vivaldi", "com.vivaldi.Vivaldi", enhancedUI),
        app("VLC", "org.videolan.vlc"),
        app("Voice Memos", "com.apple.VoiceMemos"),
        app("VoiceOver Utility", "com.apple.VoiceOverUtility"),
    };
    return apps;
}

// Three records share one display name but differ in identifier and method: two carry manual and
// one has none, so the open-up depends on which build is running. One identifier has no dots and
// another is a single lower-case word. The lookup compares whole strings, so such keys behave like
// any other.
const AppCatalog::Apps& AppCatalog::appsW() {
    static const Apps apps{
        app("Warp", "dev.warp.Warp-Stable"),
        app("WebCatalog", "com.webcatalog.jordan", manual),
        app("WebStorm", "com.jetbrains.WebStorm"),
        app("WeChat", "com.tencent.xinWeChat"),
        app("WezTerm", "com.github.wez.wezterm"),
        app("WhatsApp", "desktop.WhatsApp", manual),
        app("WhatsApp", "net.whatsapp.WhatsApp"),
        app("WhatsApp", "WhatsApp", manual),
        app("Whisper Signal", "signal"),
        app("WireGuard", "com.wireguard.macos"),
    };
    return apps;
}

const AppCatalog::Apps& AppCatalog::appsX() {
    static const Apps apps{
        app("Xcode", "com.apple.dt.Xcode"),
        app("xScope", "com.iconfactory.xScope"),
        app("XTerminal", "cn.xterminal.www"),
    };
    return apps;
}

// This group holds the catalogue's only display name outside ASCII. Equality and hashing treat it
// up to canonical equivalence, like every string in a record.
const AppCatalog::Apps& AppCatalog::appsY() {
    static const Apps apps{
        app("Yac", "com.yac.chat", manual),
        app("Yoink", "at.EternalStorms.Yoink"),
        // Written in Chinese script, filed under Y by its identifier.
        app("有道云笔记", "ynote-desktop"),
    };
    return apps;
}

// Four records share one display name and enhancedUI, differing only by the identifier's last
// label. The lookup has no prefix matching, so every build channel needs its own line, and a new
// channel is not covered until it is added.
const AppCatalog::Apps& AppCatalog::appsZ() {
    static const Apps apps{
        app("zoom.us", "us.zoom.xos"),
        app("Zotero", "org.zotero.zotero", enhancedUI),
        app("Zotero", "org.zotero.zotero-beta", enhancedUI),
        app("Zotero", "org.zotero.zotero-dev", enhancedUI),
        app("Zotero", "org.zotero.zotero-source", enhancedUI),
    };
    // The reference stays valid for the program's lifetime, so the constructor can copy from it at
    // any time.
    return apps;
}
