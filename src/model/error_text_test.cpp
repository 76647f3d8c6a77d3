// The program's own error texts in the user's language: in English exactly as the layers below
// compose them; in another language with no English word of the program's own, keeping the
// system's words, paths, hosts, addresses, numbers and adb's words as they are.
#include "model/error_text.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <system_error>

#include "platform/system_codes.h"

namespace ta {
namespace {

// A reference and not a copy: localErrorText knows English by the address of langs[0], so with a
// copy the parser's words would be missing from the JSON rows.
const Lang& kEnglish = langs[0];
// The index depends on the order of langs; a language inserted before this one makes the Russian
// rows fail.
const Lang& kRussian = langs[8];

// Most faults need only some of the fields, so code, subject and detail may be left out and are
// then 0 and empty.
Error err(std::string text, Fault fault, long long code = 0, std::string subject = {},
          std::string detail = {}) {
  // The braces fill Error by position. Subject and detail are both strings, so swapping these two
  // members in Error would still compile and only show as mixed-up texts.
  return Error{std::move(text), fault, code, std::move(subject), std::move(detail)};
}

// The English texts as http_win.cpp, files_win.cpp and manifest.cpp compose them, and the
// Russian ones.
TEST(LocalErrorText, EnglishAsComposedBelowRussianFromItsRecord) {
  // The raw literal keeps its single backslashes. The same variable builds the error and the
  // expected text, which shows that the path passes through unchanged.
  const std::string path = R"(C:\Temp\act_ab12.apk)";
  // Russian words within an English error, as on a Russian Windows: the English result must carry
  // them too, since detail is put into the text as it is.
  const std::string full = "Недостаточно места на диске.";  // the system's words, kept
  // error.text has two parts here: it is what the layers below hand over and also the expected
  // English result. Rows whose russian repeats it (code 5, the 250 ms limit, HTTP 404, adb's
  // words) check that an error without a text of the record comes back unchanged.
  struct Row {
    Error error;
    std::string russian;
  } const rows[] = {
      {err("server name not resolved", Fault::Network, code::kWinHttpNameNotResolved, "h"),
       "имя сервера не найдено"},
      {err("cannot connect to the server", Fault::Network, code::kWinHttpCannotConnect),
       "не удаётся подключиться к серверу"},
      {err("timed out", Fault::Network, code::kWinHttpTimeout), "время ожидания истекло"},
      {err("connection reset", Fault::Network, code::kWinHttpConnectionError),
       "соединение разорвано"},
      {err("invalid server response", Fault::Network, code::kWinHttpInvalidServerResponse),
       "недопустимый ответ сервера"},
      {err("redirect failed", Fault::Network, code::kWinHttpRedirectFailed),
       "ошибка перенаправления"},
      {err("server certificate not trusted", Fault::Network, code::kWinHttpInvalidCA),
       "сертификат сервера не является доверенным"},
      {err("server certificate is for another name", Fault::Network, code::kWinHttpCertNameInvalid),
       "сертификат сервера выдан на другое имя"},
      {err("server certificate expired or not yet valid", Fault::Network,
           code::kWinHttpCertDateInvalid),
       "сертификат сервера просрочен или ещё не действует"},
      {err("secure connection failed", Fault::Network, code::kWinHttpChannelError),
       "ошибка защищённого соединения"},
      {err("secure connection failed", Fault::SecureFailure, code::kSecureCertDateInvalid),
       "ошибка защищённого соединения"},
      {err("network error 12099", Fault::Network, 12099), "сетевая ошибка 12099"},
      {err("Access is denied.", Fault::Network, 5), "Access is denied."},  // the system's text
      {err("invalid address “ftp//x”", Fault::BadAddress, 0, "ftp//x"),
       "недопустимый адрес «ftp//x»"},
      {err("unsupported address “ftp://x/a.apk”", Fault::UnsupportedAddress, 0, "ftp://x/a.apk"),
       "неподдерживаемый адрес «ftp://x/a.apk»"},
      {err("redirect from HTTPS to plain HTTP refused", Fault::HttpsToHttp),
       "перенаправление с HTTPS на незащищённый HTTP отклонено"},
      {err("connection closed after 10 of 500 bytes", Fault::CutShort, 10, "h", "500"),
       "соединение закрыто после 10 из 500 байт"},
      {err("cancelled: no data for 30 s", Fault::Stalled, 30000),
       "отменено: нет данных в течение 30 с"},
      {err("cancelled: time limit of 7200 s reached", Fault::Deadline, 7200000),
       "отменено: достигнут предел времени 7200 с"},
      {err("cancelled: no data for 250 ms", Fault::Stalled, 250),
       "cancelled: no data for 250 ms"},  // tests' limits only
      {err("HTTP 404", Fault::HttpStatus, 404), "HTTP 404"},
      {err("HTTP 404", Fault::UnitUnknown, 404), "HTTP 404"},
      {err("cannot write " + path + ": " + full, Fault::FileNotWritten, code::kDiskFull, path,
           full),
       "не удаётся записать " + path + ": " + full},
      {err("cannot create folder C:\\T: x", Fault::FolderNotCreated, 5, "C:\\T", "x"),
       "не удаётся создать папку C:\\T: x"},
      {err("cannot read C:\\a: x", Fault::FileNotRead, 5, "C:\\a", "x"),
       "не удаётся прочитать C:\\a: x"},
      {err("cannot move C:\\a into place: x", Fault::FileNotPlaced, 5, "C:\\a", "x"),
       "не удаётся поместить C:\\a: x"},
      {err("cannot move C:\\a into place: x (still in use after 5 s)", Fault::FileStillInUse, 5,
           "C:\\a", "x"),
       "не удаётся поместить C:\\a: x (файл занят и через 5 с)"},
      {err("cannot create temporary file in C:\\T: x", Fault::TempFileNotCreated, 5, "C:\\T", "x"),
       "не удаётся создать временный файл в C:\\T: x"},
      {err("temporary folder: x", Fault::TempFolderUnknown, 5, "", "x"), "временная папка: x"},
      {err("File not found.", Fault::ProgramNotStarted, 2, "C:\\adb.exe"), "File not found."},
      {err("invalid JSON: premature end of input", Fault::JSONEnd),
       "недопустимый JSON: данные оборвались"},
      {err("invalid JSON", Fault::JSONInvalid), "недопустимый JSON"},
      {err("invalid JSON at byte 1: invalid literal", Fault::JSONSyntax, 1, "", "invalid literal"),
       "недопустимый JSON в байте 1"},
      {err("invalid JSON at byte 7", Fault::JSONSyntax, 7), "недопустимый JSON в байте 7"},
      {err("invalid JSON at byte 1: invalid literal", Fault::WebPage, 1, "svc", "invalid literal"),
       "недопустимый JSON в байте 1"},
      {err("the manifest must be a JSON object", Fault::JSONNotObject),
       "манифест должен быть объектом JSON"},
      {err("“steps” must be a list", Fault::JSONNotList, 0, "steps"),
       "значение «steps» должно быть списком"},
      {err("each entry of “uninstall_steps” must be an object", Fault::JSONNotEntry, 0,
           "uninstall_steps"),
       "каждый элемент «uninstall_steps» должен быть объектом"},
      {err("“adb” must be a string", Fault::JSONNotText, 0, "adb"),
       "значение «adb» должно быть строкой"},
      {err("manifest too large for memory", Fault::JSONTooLarge),
       "манифест слишком велик для памяти"},
      {err("error: device 'X' not found", Fault::Unknown), "error: device 'X' not found"},
  };
  for (const Row& row : rows) {
    // The checks below are the same for all rows, so the English text tells which row failed.
    SCOPED_TRACE(row.error.text);
    // For a composed fault this compares the English record with the wording of the layers below.
    // For a fault that falls back to error.text it compares the text with itself.
    EXPECT_EQ(localErrorText(row.error, kEnglish), row.error.text);
    // This is the check that notices a fault that lost its case in composed: English would still
    // match through the fallback, but Russian would come out in English.
    EXPECT_EQ(localErrorText(row.error, kRussian), row.russian);
  }
}

// Latin letters of a text once the names that stay as they are are taken out.
std::string latinLeft(std::string text, std::initializer_list<std::string> kept) {
  // The order of the names matters: a long name must come before a shorter one inside it. Taking
  // “adb” out of “platform-tools/adb.exe” first would leave “platform-tools/.exe”, which the full
  // entry name no longer matches.
  for (const std::string& name : kept) {
    // Rows without a subject or detail pass empty names. find would report an empty name at 0 each
    // time and erase would remove nothing, so without the test for empty the loop would not end.
    // Otherwise each round shortens the text, until no occurrence is left.
    for (size_t at; !name.empty() && (at = text.find(name)) != std::string::npos;)
      text.erase(at, name.size());
  }
  std::string left;
  // Going byte by byte is enough: in UTF-8 each byte of a Cyrillic letter is 0x80 or above,
  // outside both ranges. Digits and punctuation are not counted either, so “архив ZIP” leaves
  // “ZIP”, and nothing once ZIP is a kept name.
  for (char c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) left += c;
  // The letters themselves are returned, so a failed comparison with "" prints what was left in
  // Latin.
  return left;
}

// The texts of the ZIP reader (zip_reader.cpp), of a temporary file kept (files_win.cpp), of a
// download or a task whose thread did not start (http_win.cpp, background.cpp) and of an adb
// the loader refused (adb_failure.cpp): English as composed there, Russian from its record with
// no Latin letters but the names it keeps (adb, ZIP, a path, an entry, a status) and the
// system's words.
TEST(LocalErrorText, ArchiveThreadAndLoaderTextsInEnglishAndRussian) {
  // The path has “adb” inside it, so it must be taken out whole before the bare name is.
  const std::string path = R"(C:\Temp\adb\AdbWinApi.dll.ta_unpacked_ab12)";
  const std::string entry = "platform-tools/adb.exe";
  // The one code for which threadReason has a translation; with another value the two rows that
  // use it would keep the library's words in Russian.
  const int busy = static_cast<int>(std::errc::resource_unavailable_try_again);
  // Asked of the library and not written out, because the wording of these messages differs
  // between implementations of the standard library.
  const std::string busyWords = std::make_error_code(std::errc::resource_unavailable_try_again)
                                    .message();  // the C library's words, as std::thread says
  // The two thread rows carry busyWords in different fields, as threadReason is given them: in
  // text for TaskNotStarted, in detail for DownloadNotStarted. The exit statuses are cast to int
  // and so are negative, which statusText has to turn back into eight hexadecimal digits.
  struct Row {
    Error error;
    std::string russian;
  } const rows[] = {
      {err("cannot read the archive", Fault::ZipNotRead), "не удаётся прочитать архив"},
      {err("not a ZIP archive", Fault::ZipNotZip), "это не архив ZIP"},
      {err("not a ZIP archive", Fault::ArchiveIsWebPage, 0, "dl.google.com"), "это не архив ZIP"},
      {err("corrupt ZIP archive: bad central directory", Fault::ZipBadDirectory),
       "архив ZIP повреждён: неверный центральный каталог"},
      {err("ZIP64 archives are not supported", Fault::ZipZip64), "архивы ZIP64 не поддерживаются"},
      {err("adb files not found in archive (2/3)", Fault::ZipNoADBFiles, 0, "2/3"),
       "файлы adb не найдены в архиве (2/3)"},
      {err("AdbWinUsbApi.dll not found in archive", Fault::ZipNoADBFile, 0, "AdbWinUsbApi.dll"),
       "AdbWinUsbApi.dll не найден в архиве"},
      {err("multi-part ZIP archives are not supported", Fault::ZipMultiPart),
       "многотомные архивы ZIP не поддерживаются"},
      {err("cannot start decompression", Fault::ZipNoInflater), "не удаётся начать распаковку"},
      {err("corrupt entry " + entry + ": encrypted entries are not supported",
           Fault::ZipEntryEncrypted, 0, entry),
       "повреждён элемент " + entry + ": зашифрованные элементы не поддерживаются"},
      {err("corrupt entry " + entry + ": unsupported compression method 12", Fault::ZipEntryMethod,
           12, entry),
       "повреждён элемент " + entry + ": неподдерживаемый метод сжатия 12"},
      {err("corrupt entry " + entry + ": size mismatch", Fault::ZipEntrySize, 0, entry),
       "повреждён элемент " + entry + ": размер не совпадает"},
      {err("corrupt entry " + entry + ": CRC mismatch", Fault::ZipEntryCRC, 0, entry),
       "повреждён элемент " + entry + ": контрольная сумма не совпадает"},
      {err("corrupt entry a??b: data after the end of the deflate stream", Fault::ZipEntryAfterEnd,
           0, "a??b"),
       "повреждён элемент a??b: данные после конца сжатого потока"},
      {err("corrupt entry " + entry + ": bad compressed data", Fault::ZipEntryBadData, 0, entry),
       "повреждён элемент " + entry + ": повреждённые сжатые данные"},
      {err("corrupt entry " + entry + ": truncated compressed data", Fault::ZipEntryCutData, 0,
           entry),
       "повреждён элемент " + entry + ": сжатые данные оборваны"},
      {err("corrupt entry " + entry + ": bad local header", Fault::ZipEntryBadHeader, 0, entry),
       "повреждён элемент " + entry + ": неверный локальный заголовок"},
      {err("corrupt entry " + entry + ": truncated", Fault::ZipEntryTruncated, 0, entry),
       "повреждён элемент " + entry + ": данные оборваны"},
      {err("cannot keep " + path + ": x", Fault::FileNotKept, 5, path, "x"),
       "не удаётся сохранить " + path + ": x"},
      {err(busyWords, Fault::TaskNotStarted, busy), "системе временно не хватает ресурсов"},
      {err("not enough memory", Fault::OutOfMemory), "недостаточно памяти"},
      {err("cannot start the download: " + busyWords, Fault::DownloadNotStarted, busy, "",
           busyWords),
       "не удаётся начать загрузку: системе временно не хватает ресурсов"},
      {err("a file adb needs is missing or damaged (exit status 0xC0000135)", Fault::ADBFileMissing,
           static_cast<int>(0xC0000135u), R"(C:\T\adb.exe)"),
       "файл, нужный adb, отсутствует или повреждён (код завершения 0xC0000135)"},
      {err("a file adb needs is missing or damaged (exit status 0xC000007B)", Fault::ADBFileMissing,
           static_cast<int>(0xC000007Bu), R"(C:\T\adb.exe)"),
       "файл, нужный adb, отсутствует или повреждён (код завершения 0xC000007B)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error.text);
    EXPECT_EQ(localErrorText(row.error, kEnglish), row.error.text);
    // Kept in a variable because two checks use it: the exact wording and the search for Latin
    // letters.
    const std::string russian = localErrorText(row.error, kRussian);
    EXPECT_EQ(russian, row.russian);
    // This tests the expected texts as well: an English word left both in the record and in the
    // row would pass the comparison above but not this one. Subject and detail stand first in the
    // list because they may contain “adb”.
    EXPECT_EQ(latinLeft(russian, {row.error.subject, row.error.detail, "ZIP64", "ZIP", "adb",
                                  "0xC0000135", "0xC000007B"}),
              "");
  }
}

// A thread refused for a reason the program does not know keeps the library's words.
TEST(LocalErrorText, AThreadsUnknownReasonKeepsItsWords) {
  // invalid_argument differs from the one code that threadReason translates, so the words must
  // come back from e.text.
  const Error refused =
      err("Invalid argument", Fault::TaskNotStarted, static_cast<int>(std::errc::invalid_argument));
  // Checked in Russian, since an English window gets the library's words for any code and would
  // prove nothing about the unknown one.
  EXPECT_EQ(localErrorText(refused, kRussian), "Invalid argument");
}

// Every WinHTTP code the program names has its own text in each language, and the English one
// is httpErrorText's (checked against the Windows build in http_win_test).
TEST(LocalErrorText, EveryLanguageHasATextForEachOwnFault) {
  for (const Lang& l : langs) {
    // Both ends are included, and codes without a row of their own are walked through too: these
    // must get the general network text with their number.
    for (long long c = code::kWinHttpFirst; c <= code::kWinHttpLast; ++c) {
      // Getting "x" back would mean that winHttpText returned nothing and the error's own text was
      // used.
      const std::string text = localErrorText(err("x", Fault::Network, c), l);
      EXPECT_NE(text, "x") << l.Name << " " << c;
      // An empty field in a record would pass the comparison with "x", so it is checked
      // separately.
      EXPECT_FALSE(text.empty());
    }
  }
  // The program's other texts: each language its own, whole.
  const Fault own[] = {Fault::ZipNotRead,        Fault::ZipNotZip,         Fault::ZipBadDirectory,
                       Fault::ZipMultiPart,      Fault::ZipNoInflater,     Fault::ZipEntryEncrypted,
                       Fault::ZipEntryMethod,    Fault::ZipEntrySize,      Fault::ZipEntryCRC,
                       Fault::ZipEntryAfterEnd,  Fault::ZipEntryBadData,   Fault::ZipEntryCutData,
                       Fault::ZipEntryBadHeader, Fault::ZipEntryTruncated, Fault::FileNotKept,
                       Fault::OutOfMemory,       Fault::ADBFileMissing,    Fault::ZipZip64,
                       Fault::ZipNoADBFiles,     Fault::ZipNoADBFile};
  for (const Fault f : own) {
    // One error serves all these faults, as each reads only the fields it needs. The code is an
    // exit status to ADBFileMissing and a method number to ZipEntryMethod; the others ignore it.
    const Error e = err("x", f, 0xC0000135, "e", "d");
    for (const Lang& l : langs) {
      const std::string text = localErrorText(e, l);
      // Subject, detail and code contain no percent sign, so one found here comes from the
      // record's own text.
      EXPECT_EQ(text.find('%'), std::string::npos) << l.Name << " " << text;
      // The address tells the English record apart; compared with itself it would fail the check
      // below.
      if (&l != &kEnglish && f != Fault::ZipZip64) {  // "ZIP64 …" might read alike somewhere
        // Equal texts mean that a record still has the English wording for this fault.
        EXPECT_NE(text, localErrorText(e, kEnglish)) << l.Name << " " << text;
      }
    }
  }
}

}  // namespace
}  // namespace ta
