// Alt+letter access keys for a window's captions, chosen from the captions themselves so that no
// caption's visible text changes: each caption gets the first letter of its own that no caption
// before it took, and none when it has no suitable letter (a letter with an upper and a lower
// case, so that the key the user presses matches it whatever the keyboard's shift state; Chinese
// captions have none). Portable.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ta {

// For each caption, in order, the byte offset of its access key's letter, or none.
std::vector<std::optional<size_t>> chooseAccessKeys(const std::vector<std::string>& captions);

// The caption as a Win32 control takes it: every "&" doubled, and "&" before the letter at byte
// offset `key` (from chooseAccessKeys), which the control underlines instead of showing.
std::string withAccessKey(const std::string& caption, std::optional<size_t> key);

}  // namespace ta
