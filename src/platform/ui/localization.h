#pragma once
// Localisable texts: the key is the English text itself. The string table
// of the running language answers its translation; a key it lacks answers
// itself, so the English texts need no table at all.

#include <map>
#include <string>

namespace platform::ui {

class StringTable {
public:
    // The table the texts of the application are looked up in.
    static StringTable& standard();

    // The translation of `key`, or the key itself.
    const std::string& localizedString(const std::string& key) const;
    void setString(const std::string& key, const std::string& value) { strings_[key] = value; }
    void removeAll() { strings_.clear(); }

private:
    std::map<std::string, std::string> strings_;
};

}  // namespace platform::ui
