// The nine interface languages. Each Lang holds the texts of one language; format texts take
// "%d" (whole number) and "%s" (text) arguments in the order the list notes them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace ta {

// Every text of a language, in order: X(Field). The language tables, the check that the fonts
// can show every text and the tests all go through this one list, so a text added here is
// covered everywhere. Format texts take the arguments noted beside them.
#define TA_LANG_TEXTS(X)                                                        \
  X(Name)                                                                       \
  X(Title)                                                                      \
  X(Device)                                                                     \
  X(NoDevice)                                                                   \
  X(Connect)                                                                    \
  X(Connecting)                                                                 \
  X(Connected)                                                                  \
  X(ConnErr)                                                                    \
  X(ScanADB)                                                                    \
  X(NoDevFound)                                                                 \
  X(DevUnauthorized)                                                            \
  X(DevOffline)                                                                 \
  X(DevFound)                                                                   \
  X(IDErr)                                                                      \
  X(DevOthers)   /* serials of the other ready units */                         \
  X(DevNoDriver) /* vendor and product of the interfaces without a driver */    \
  X(DevOtherADB) /* the other adb programs: full path, or DevADBProcess */      \
  X(DevBootLoader)                                                              \
  X(DevDriverNoUnit) /* vendor and product of working interfaces */             \
  X(DevADBProcess)   /* image name, PID of an adb that cannot be opened */      \
  X(Activation)                                                                 \
  X(ActivateBtn)                                                                \
  X(UninstallBtn)                                                               \
  X(Log)                                                                        \
  X(Info1)                                                                      \
  X(Info2)                                                                      \
  X(Hint1)                                                                      \
  X(Hint2)                                                                      \
  X(StepDownload)    /* step number, step count, display name */                \
  X(StepProgress)    /* step number, step count, display name, MB, MB in all */ \
  X(StepProgressUnk) /* step number, step count, display name, MB */            \
  X(StepInstall)     /* step number, step count, display name */                \
  X(StepAction)      /* step number, step count, display name */                \
  X(StepDone)        /* step number, step count */                              \
  X(StepErr)         /* step number, step count, error text */                  \
  X(StepNoRoom)                                                                 \
  X(StepNewer)                                                                  \
  X(StepSignedOther)                                                            \
  X(StepUSBInstallsOff)                                                         \
  X(ADBExit)            /* exit status */                                       \
  X(StepGone)           /* the button that ran */                               \
  X(StepADBRestart)     /* the button that ran */                               \
  X(StepUnfit)          /* display name */                                      \
  X(StepSettingRefused) /* the button that ran */                               \
  X(StepTimeLimit)      /* the button that ran */                               \
  X(StepVerifyRefused)  /* the button that ran */                               \
  X(StepDeclined)       /* the button that ran */                               \
  X(StepADBPortHolder)  /* adb's port's holder, the button that ran */          \
  X(StepADBPortTaken)   /* the button that ran */                               \
  X(StepAlreadyRemoved) /* step number, step count, display name */             \
  X(NoSteps)                                                                    \
  X(DownloadErr)                                                                \
  X(ManifestErr)                                                                \
  X(HintOffline)     /* host */                                                 \
  X(HintProxySignIn) /* host */                                                 \
  X(HintBlocked)     /* host */                                                 \
  X(HintSignInPage)  /* host */                                                 \
  X(HintUnknownUnit)                                                            \
  X(HintServiceDown) /* host */                                                 \
  X(HintClock)       /* host */                                                 \
  X(HintIntercepted) /* host */                                                 \
  X(HintRevoked)     /* host */                                                 \
  X(HintADBDownload) /* the cause's hint */                                     \
  X(HintADBRetry)    /* host */                                                 \
  X(HintADBRemoved)  /* program */                                              \
  X(HintDiskFull)    /* drive */                                                \
  X(Done)                                                                       \
  X(Timeout)                                                                    \
  X(TaskErr) /* the system's reason */                                          \
  X(LangLabel)                                                                  \
  X(OldWindows) /* shown before any window: the system is older than needed */  \
  X(ADBPrep)                                                                    \
  X(ADBProg) /* MB */                                                           \
  X(ErrCannotConnect)                                                           \
  X(ErrNameNotResolved)                                                         \
  X(ErrTimedOut)                                                                \
  X(ErrCancelled)                                                               \
  X(ErrBadResponse)                                                             \
  X(ErrRedirect)                                                                \
  X(ErrConnReset)                                                               \
  X(ErrInvalidAddress)                                                          \
  X(ErrCertUntrusted)                                                           \
  X(ErrCertName)                                                                \
  X(ErrCertDate)                                                                \
  X(ErrCertRevoked)                                                             \
  X(ErrCertRevCheck)                                                            \
  X(ErrCertInvalid)                                                             \
  X(ErrSecure)                                                                  \
  X(ErrClientCert)                                                              \
  X(ErrNetwork) /* code */                                                      \
  X(ErrAddress) /* address */                                                   \
  X(ErrScheme)  /* address */                                                   \
  X(ErrHttpsToHttp)                                                             \
  X(ErrCutShort)   /* bytes, bytes announced */                                 \
  X(ErrStall)      /* seconds */                                                \
  X(ErrDeadline)   /* seconds */                                                \
  X(ErrFolder)     /* path, reason */                                           \
  X(ErrRead)       /* path, reason */                                           \
  X(ErrWrite)      /* path, reason */                                           \
  X(ErrPlace)      /* path, reason */                                           \
  X(ErrInUse)      /* path, reason, seconds */                                  \
  X(ErrTempFile)   /* folder, reason */                                         \
  X(ErrTempFolder) /* reason */                                                 \
  X(ErrJSONEnd)                                                                 \
  X(ErrJSON)                                                                    \
  X(ErrJSONAt) /* byte */                                                       \
  X(ErrNotObject)                                                               \
  X(ErrNotList)  /* key */                                                      \
  X(ErrNotEntry) /* key */                                                      \
  X(ErrNotText)  /* key */                                                      \
  X(ErrTooLarge)                                                                \
  X(ErrADBFiles) /* exit status (hex) */                                        \
  X(ErrKeep)     /* path, reason */                                             \
  X(ErrNoThread)                                                                \
  X(ErrNoMemory)                                                                \
  X(ErrDownloadStart) /* reason */                                              \
  X(ErrZipRead)                                                                 \
  X(ErrNotZip)                                                                  \
  X(ErrZipDirectory)                                                            \
  X(ErrZip64)                                                                   \
  X(ErrZipParts)                                                                \
  X(ErrZipInflate)                                                              \
  X(ErrZipEntry) /* entry, flaw */                                              \
  X(ErrZipEncrypted)                                                            \
  X(ErrZipMethod) /* method */                                                  \
  X(ErrZipSize)                                                                 \
  X(ErrZipCRC)                                                                  \
  X(ErrZipAfterEnd)                                                             \
  X(ErrZipBadData)                                                              \
  X(ErrZipCutData)                                                              \
  X(ErrZipHeader)                                                               \
  X(ErrZipTruncated)                                                            \
  X(ErrNoADBFiles) /* found/wanted */                                           \
  X(ErrNoADBFile)  /* file */

struct Lang {
#define TA_LANG_MEMBER(field) const char* field;
  TA_LANG_TEXTS(TA_LANG_MEMBER)
#undef TA_LANG_MEMBER
};

// One text field of Lang: `lang.*field` is its text in that language.
using LangText = const char* Lang::*;

// Every text field of Lang, in the list's order.
#define TA_LANG_POINTER(field) &Lang::field,
inline constexpr auto kLangTexts = std::to_array<LangText>({TA_LANG_TEXTS(TA_LANG_POINTER)});
#undef TA_LANG_POINTER

inline constexpr size_t kLangCount = 9;

// In the order of the language box: English, Türkçe, Deutsch, Français, Қазақ,
// Bahasa Melayu, Español, 中文, Русский.
extern const std::array<Lang, kLangCount> langs;

// The language of the moment: English at start, replaced whole on the UI thread only,
// read from any thread. Records never change, so a reader sees one whole language.
extern std::atomic<const Lang*> curLang;

inline const Lang& currentLang() { return *curLang.load(std::memory_order_acquire); }

}  // namespace ta
