// The system's numbers that errors carry in Error::code (result.h), for the portable code that
// tells a failure's cause and text from them. The values are Windows' own; the Win32 files that
// deliver them check each against the system's headers.
#pragma once

namespace ta::code {

// WinHTTP's error codes (winhttp.h).
inline constexpr long long kWinHttpTimeout = 12002;
inline constexpr long long kWinHttpInvalidURL = 12005;
inline constexpr long long kWinHttpUnrecognizedScheme = 12006;
inline constexpr long long kWinHttpNameNotResolved = 12007;
inline constexpr long long kWinHttpCancelled = 12017;
inline constexpr long long kWinHttpCannotConnect = 12029;
inline constexpr long long kWinHttpConnectionError = 12030;
inline constexpr long long kWinHttpCertDateInvalid = 12037;
inline constexpr long long kWinHttpCertNameInvalid = 12038;
inline constexpr long long kWinHttpClientCertNeeded = 12044;
inline constexpr long long kWinHttpInvalidCA = 12045;
inline constexpr long long kWinHttpHeaderNotFound = 12150;
inline constexpr long long kWinHttpInvalidServerResponse = 12152;
inline constexpr long long kWinHttpRedirectFailed = 12156;
inline constexpr long long kWinHttpChannelError = 12157;
inline constexpr long long kWinHttpInvalidCert = 12169;
inline constexpr long long kWinHttpSecureFailure = 12175;
inline constexpr long long kWinHttpCertWrongUsage = 12179;
inline constexpr long long kWinHttpFirst = 12001;
inline constexpr long long kWinHttpLast = 12188;

// The reasons of WINHTTP_CALLBACK_STATUS_SECURE_FAILURE (WINHTTP_CALLBACK_STATUS_FLAG_*).
inline constexpr long long kSecureInvalidCert = 0x2;
inline constexpr long long kSecureInvalidCA = 0x8;
inline constexpr long long kSecureCertNameInvalid = 0x10;
inline constexpr long long kSecureCertDateInvalid = 0x20;
inline constexpr long long kSecureCertWrongUsage = 0x40;
inline constexpr long long kSecureChannelError = 0x80000000LL;

// Win32 error codes (winerror.h).
inline constexpr long long kFileNotFound = 2;
inline constexpr long long kPathNotFound = 3;
inline constexpr long long kAccessDenied = 5;
inline constexpr long long kBadFormat = 11;
inline constexpr long long kHandleDiskFull = 39;
inline constexpr long long kDiskFull = 112;
inline constexpr long long kModNotFound = 126;
inline constexpr long long kBadExeFormat = 193;
inline constexpr long long kInvalidExeSignature = 191;
inline constexpr long long kExeMachineTypeMismatch = 216;
inline constexpr long long kVirusInfected = 225;
inline constexpr long long kVirusDeleted = 226;

// A process's exit status when the loader refused it before its own code ran (ntstatus.h).
inline constexpr unsigned kStatusDllNotFound = 0xC0000135;
inline constexpr unsigned kStatusInvalidImageFormat = 0xC000007B;

}  // namespace ta::code
