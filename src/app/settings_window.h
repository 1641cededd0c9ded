#pragma once
// Opening the settings window, shared by the menu, the delegate and the
// Command-comma binding.

#include <string>

// "Settings" from platform version 13 on, "Preferences" before; computed once.
const std::string& settingsWord();

// Brings the settings window forward and activates the application.
void openSettingsWindow();
