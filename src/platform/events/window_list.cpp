/*
 * Builds the simulated desktop's window list as loosely typed entries and filters such lists with
 * a small comparison language. CGWindowListCopyWindowInfo walks sim::Desktop::current().windows in
 * index order, drops windows whose app is not running, applies the option bits against an optional
 * reference window, and turns each survivor into a record through entryFor, which also applies any
 * fault the desktop injects for that window. predicateWithFormat parses a format with Scanner into
 * comparisons that must all hold, and evaluateWithObject reads keys through valueForKey, so keyed
 * objects match as records do.
 */
#include "platform/events/window_list.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "platform/sim/desktop.h"

namespace platform {

// --- InfoValue --------------------------------------------------------------------

InfoValue InfoValue::keyedObject(InfoRecord keys) {
    // Same shared storage as a record; only the kind differs, so valueForKey answers it while
    // record() returns null.
    return InfoValue(Kind::object, std::make_shared<const InfoRecord>(std::move(keys)));
}

std::optional<std::int64_t> InfoValue::integerValue() const {
    if (kind_ != Kind::integer) return std::nullopt;
    return std::get<std::int64_t>(v_);
}

std::optional<double> InfoValue::numberValue() const {
    // An integer is widened to double, which can lose exactness for very large values;
    // evaluateWithObject asks integerValue first for that reason.
    if (kind_ == Kind::integer) return static_cast<double>(std::get<std::int64_t>(v_));
    if (kind_ == Kind::real) return std::get<double>(v_);
    return std::nullopt;
}

const InfoRecord* InfoValue::record() const {
    return kind_ == Kind::record ? std::get<std::shared_ptr<const InfoRecord>>(v_).get() : nullptr;
}

const InfoValue* InfoValue::valueForKey(std::string_view key) const {
    // An integer, real or text has no keys and answers null, which predicates treat like a missing
    // key.
    if (kind_ != Kind::record && kind_ != Kind::object) return nullptr;
    const InfoRecord& r = *std::get<std::shared_ptr<const InfoRecord>>(v_);
    auto it = r.find(key);
    return it == r.end() ? nullptr : &it->second;
}

// --- the window list --------------------------------------------------------------

namespace {

InfoValue entryFor(const sim::Desktop& d, const sim::Window& w) {
    InfoRecord r;
    r[kCGWindowOwnerPID] = InfoValue(std::int64_t{w.owner});
    r[kCGWindowLayer] = InfoValue(std::int64_t{w.layer});
    r[kCGWindowNumber] = InfoValue(std::int64_t{w.number});
    r[kCGWindowBounds] = InfoValue(InfoRecord{{"X", InfoValue(w.bounds.origin.x)},
                                              {"Y", InfoValue(w.bounds.origin.y)},
                                              {"Width", InfoValue(w.bounds.size.width)},
                                              {"Height", InfoValue(w.bounds.size.height)}});
    r[kCGWindowAlpha] = InfoValue(w.alpha);
    if (!w.title.empty()) r[kCGWindowName] = InfoValue(w.title);
    // An off-screen window carries no kCGWindowIsOnscreen key at all rather than 0, and an empty
    // title leaves kCGWindowName out.
    if (w.onScreen) r[kCGWindowIsOnscreen] = InfoValue(std::int64_t{1});

    auto fault = d.windowInfoFaults.find(w.number);
    if (fault == d.windowInfoFaults.end()) return InfoValue(std::move(r));
    // Faults are keyed by window number; notARecord returns before the other cases touch the
    // record, so it keeps every key.
    switch (fault->second) {
        case sim::WindowInfoFault::notARecord:
            return InfoValue::keyedObject(std::move(r));
        case sim::WindowInfoFault::numberNotInteger:
            // Window 7 becomes the real 7.5, so the predicate kCGWindowNumber = 7 no longer
            // matches it.
            r[kCGWindowNumber] = InfoValue(static_cast<double>(w.number) + 0.5);
            break;
        case sim::WindowInfoFault::numberMissing:
            r.erase(kCGWindowNumber);
            break;
    }
    return InfoValue(std::move(r));
}

}  // namespace

std::optional<InfoArray> CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow) {
    const sim::Desktop& d = sim::Desktop::current();
    if (d.windowListFails) return std::nullopt;

    const bool above = option & kCGWindowListOptionOnScreenAboveWindow;
    const bool below = option & kCGWindowListOptionOnScreenBelowWindow;
    const bool including = option & kCGWindowListOptionIncludingWindow;
    // Above and below imply on-screen only, whether or not the caller sets that bit.
    const bool onScreenOnly = (option & kCGWindowListOptionOnScreenOnly) || above || below;

    // A window whose process does not run (not launched yet, or quit) is in
    // no list, even as a reference.
    const auto exists = [&](const sim::Window& w) {
        const sim::App* owner = d.app(w.owner);
        return !owner || d.isRunning(*owner);
    };

    // The reference window's place, for the above/below options.
    std::optional<std::size_t> reference;
    // The last match wins if numbers repeat; kCGNullWindowID and a window of an app that is not
    // running never become the reference.
    for (std::size_t i = 0; i < d.windows.size(); ++i)
        if (d.windows[i].number == relativeToWindow && relativeToWindow != kCGNullWindowID && exists(d.windows[i]))
            reference = i;

    InfoArray out;
    for (std::size_t i = 0; i < d.windows.size(); ++i) {
        const sim::Window& w = d.windows[i];
        if (!exists(w)) continue;
        const bool isReference = reference && i == *reference;
        if (above || below || including) {
            // With any relative option but no reference found, the answer is an empty array, not
            // nullopt.
            if (!reference) continue;
            bool wanted = false;
            // Index order is front to back: with A, B, C all on screen and B the reference, above
            // gives A, below gives C, and above plus including gives A and B.
            if (above && i < *reference) wanted = true;
            if (below && i > *reference) wanted = true;
            if (including && isReference) wanted = true;
            if (!wanted) continue;
        }
        // The reference taken with the including option stays even when it is off screen.
        if (onScreenOnly && !w.onScreen && !(including && isReference)) continue;
        if ((option & kCGWindowListExcludeDesktopElements) && w.layer <= kDesktopElementsTopLayer) continue;
        out.push_back(entryFor(d, w));
    }
    return out;
}

// --- predicates -----------------------------------------------------------------------

namespace {

struct Scanner {
    std::string_view s;
    std::size_t i = 0;

    void skipSpace() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    bool atEnd() {
        skipSpace();
        return i == s.size();
    }
    bool take(std::string_view token) {
        // On a mismatch i stays just past the skipped space, so the caller can try another token
        // at the same place.
        skipSpace();
        if (s.substr(i, token.size()) != token) return false;
        i += token.size();
        return true;
    }
    [[noreturn]] void fail(const char* what) const {
        throw std::invalid_argument(std::string("unable to parse the format \"") + std::string(s) + "\" at " +
                                    std::to_string(i) + ": " + what);
    }
    std::string key() {
        skipSpace();
        const std::size_t start = i;
        if (i < s.size() && (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_')) {
            ++i;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
        }
        if (i == start) fail("a key was expected");
        return std::string(s.substr(start, i - start));
    }
    std::int64_t integer() {
        skipSpace();
        std::int64_t v = 0;
        const char* first = s.data() + i;
        const char* last = s.data() + s.size();
        auto [end, ec] = std::from_chars(first, last, v);
        // from_chars takes a leading minus but not a plus, and a value outside int64 gives
        // result_out_of_range, which fails here too.
        if (ec != std::errc() || end == first) fail("an integer was expected");
        i += static_cast<std::size_t>(end - first);
        // "12.5" or "12abc" is no integer.
        if (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '_')) {
            fail("an integer was expected");
        }
        return v;
    }
};

}  // namespace

NSPredicate NSPredicate::predicateWithFormat(std::string_view format) {
    Scanner in{format};
    NSPredicate p;
    do {
        Comparison c;
        c.key = in.key();
        // == is tried before =, because taking = out of == would leave = in front of the integer
        // and fail there.
        if (in.take("!=")) {
            c.equal = false;
        } else if (in.take("==") || in.take("=")) {
            c.equal = true;
        } else {
            in.fail("=, == or != was expected");
        }
        c.value = in.integer();
        p.all_.push_back(std::move(c));
        // Trailing space ends the format; anything else must be a joiner, so a format ending in &&
        // fails in key().
        if (in.atEnd()) break;
        if (!in.take("&&") && !in.take("AND")) in.fail("&& was expected");
    } while (true);
    return p;
}

bool NSPredicate::evaluateWithObject(const InfoValue& object) const {
    for (const Comparison& c : all_) {
        const InfoValue* v = object.valueForKey(c.key);
        const auto number = v ? v->numberValue() : std::nullopt;
        bool same = false;
        if (number) {
            // Integers compare exactly as int64; only a real is compared as a double, so 12.5
            // never equals 12.
            if (const auto whole = v->integerValue()) {
                same = *whole == c.value;
            } else {
                same = *number == static_cast<double>(c.value);
            }
        }
        // A missing key or a text leaves same false, making = fail and != pass.
        if (same != c.equal) return false;
    }
    return true;
}

InfoArray filteredArrayUsingPredicate(const InfoArray& array, const NSPredicate& predicate) {
    InfoArray out;
    for (const auto& v : array)
        if (predicate.evaluateWithObject(v)) out.push_back(v);
    return out;
}

}  // namespace platform
