// The nine interface languages. Each Lang holds the 34 texts of one language; format texts
// take "%d" (whole number) and "%s" (text) arguments in the order their field lists them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace ta {

struct Lang {
  const char* Name;
  const char* Title;
  const char* Device;
  const char* NoDevice;
  const char* Connect;
  const char* Connecting;
  const char* Connected;
  const char* ConnErr;
  const char* ScanADB;
  const char* NoDevFound;
  const char* DevFound;
  const char* IDErr;
  const char* Activation;
  const char* ActivateBtn;
  const char* UninstallBtn;
  const char* Log;
  const char* Info1;
  const char* Info2;
  const char* Hint1;
  const char* Hint2;
  const char* StepDownload;     // step number, step count, display name
  const char* StepProgress;     // step number, step count, display name, MB, MB in all
  const char* StepProgressUnk;  // step number, step count, display name, MB
  const char* StepInstall;      // step number, step count, display name
  const char* StepAction;       // step number, step count, display name
  const char* StepDone;         // step number, step count
  const char* StepErr;          // step number, step count, error text
  const char* DownloadErr;
  const char* ManifestErr;
  const char* Done;
  const char* Timeout;
  const char* LangLabel;
  const char* ADBPrep;
  const char* ADBProg;  // MB
};

inline constexpr size_t kLangCount = 9;

// In the order of the language box: English, Türkçe, Deutsch, Français, Қазақ,
// Bahasa Melayu, Español, 中文, Русский.
extern const std::array<Lang, kLangCount> langs;

// The language of the moment: English at start, replaced whole on the UI thread only,
// read from any thread. Records never change, so a reader sees one whole language.
extern std::atomic<const Lang*> curLang;

inline const Lang& currentLang() { return *curLang.load(std::memory_order_acquire); }

}  // namespace ta
