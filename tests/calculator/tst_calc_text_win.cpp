// Windows only, without Qt (there is no Qt for Windows here): how the
// calculator turns the system's UTF-16 names into the UTF-8 it works in and
// back, how it names them in messages, and the long form every file call is
// given. Run under Wine by tst_calc_wine.sh.
#include "longpath_win.h"
#include "pathnames.h"
#include "printable.h"
#include "wide_win.h"

#include <cstdio>
#include <string>
#include <windows.h>

namespace {

// Tallies shared by the checks below and turned into the exit status by main. A mismatch is only
// counted and printed, so one run reports all its failures. Each group of checks moves to the
// folder its expected paths need before it compares, since the current folder belongs to the whole
// process.
int passed = 0, failed = 0;

void check(const char *what, const std::string &expected, const std::string &actual)
{
    if (expected == actual) {
        ++passed;
        std::printf("PASS: %s\n", what);
    } else {
        ++failed;
        std::printf("FAIL: %s\n   expected: %s\n   actual:   %s\n", what,
                    osmira::printable(expected, 200).c_str(), osmira::printable(actual, 200).c_str());
    }
}

// Spells each UTF-16 unit as four hex digits and a space, so "a" followed by U+FFFD gives "0061
// fffd ". Comparing in this form keeps lone surrogates visible and does not lean on
// osmira::narrow, which is itself under test.
std::string hexOf(const std::wstring &text)
{
    std::string hex;
    for (wchar_t c : text) {
        // Four digits, the space and the terminating null take six bytes; wchar_t is 16 bits on
        // Windows, so no unit needs more digits.
        char unit[8];
        std::snprintf(unit, sizeof unit, "%04x ", static_cast<unsigned>(c));
        hex += unit;
    }
    return hex;
}

void conversions()
{
    struct Row {
        const char *what;
        std::wstring wide;
        std::string utf8;
    };
    const Row rows[] = {
        {"ASCII", L"egeo_loc.txt", "egeo_loc.txt"},
        {"accents", L"d\u00e9j\u00e0 \u00f1", "d\xc3\xa9j\xc3\xa0 \xc3\xb1"},
        {"beyond the BMP (a surrogate pair)", L"\U0001F600.txt", "\xf0\x9f\x98\x80.txt"},
        {"CJK", L"\u89d2\u5ea6", "\xe8\xa7\x92\xe5\xba\xa6"},
        // Windows allows these in a name; they come back as they were.
        {"a lone high surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b", "a\xed\xa0\x80" "b"},
        {"a lone low surrogate", std::wstring(L"a") + wchar_t(0xDC01), "a\xed\xb0\x81"},
        {"a high surrogate at the end", std::wstring(L"x") + wchar_t(0xDBFF), "x\xed\xaf\xbf"},
        {"two high surrogates", std::wstring{wchar_t(0xD800), wchar_t(0xD800)},
         "\xed\xa0\x80\xed\xa0\x80"},
    };
    for (const Row &row : rows) {
        check((std::string(row.what) + ": to UTF-8").c_str(), row.utf8, osmira::narrow(row.wide));
        // Starts from the row's own bytes, not from what narrow returned, so matching mistakes in
        // the two directions cannot cancel out.
        check((std::string(row.what) + ": back to UTF-16").c_str(), hexOf(row.wide),
              hexOf(osmira::widen(row.utf8)));
    }
    // Bytes no name gives: each that starts no character stands for one.
    check("a stray byte becomes U+FFFD", hexOf(L"a\uFFFDb"), hexOf(osmira::widen("a\xff" "b")));
    // c3 announces one more byte and the text ends there, so the single byte left over gives a
    // single mark.
    check("a cut sequence becomes U+FFFD", hexOf(L"a\uFFFD"), hexOf(osmira::widen("a\xc3")));
    // c0 af would be "/" spelled in two bytes, which UTF-8 forbids. Neither byte can start a
    // character, hence two marks.
    check("an overlong form becomes U+FFFD", hexOf(L"\uFFFD\uFFFD"), hexOf(osmira::widen("\xc0\xaf")));
}

void names()
{
    // From a folder of known name: Wine's, or any Windows's, system folder.
    wchar_t system[MAX_PATH];
    // The length returned leaves out the terminating null, so it can size the string below
    // directly.
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    SetCurrentDirectoryW(system);
    const std::string folder = osmira::narrow(std::wstring(system, length));
    const osmira::PathNames names = osmira::PathNames::ofCurrentFolder();
    struct Row {
        const char *what;
        std::string path;
        std::string named;
    };
    // The expected names show that joining is textual: separators stay as typed and ".." is not
    // resolved, while a leading "." goes. Paths with a drive or a leading backslash come back
    // unchanged.
    const Row rows[] = {
        {"a relative name", "out.txt", folder + "\\out.txt"},
        {"a relative path, either separator", "a/b\\c.txt", folder + "\\a/b\\c.txt"},
        {".\\ in front goes", ".\\out.txt", folder + "\\out.txt"},
        {"./ in front goes", "./out.txt", folder + "\\out.txt"},
        {"the folder itself", ".", folder},
        {"..\\ stays", "..\\out.txt", folder + "\\..\\out.txt"},
        {"a drive's path", "D:\\data\\in.txt", "D:\\data\\in.txt"},
        {"a drive's own folder (C:x)", "C:in.txt", "C:in.txt"},
        {"a server's share", "\\\\server\\share\\in.txt", "\\\\server\\share\\in.txt"},
        {"from the drive's root", "\\data\\in.txt", "\\data\\in.txt"},
    };
    for (const Row &row : rows)
        check(row.what, row.named, names.full(row.path));

    // A root already ends in a backslash, so the joined name must not get a second one. PathNames
    // is built anew after the move.
    SetCurrentDirectoryW(L"C:\\");
    check("in a drive's root folder", "C:\\out.txt", osmira::PathNames::ofCurrentFolder().full("out.txt"));
    check("a message keeps a path's backslashes", "C:\\d\xc3\xa9j\xc3\xa0\\in.txt",
          osmira::printablePath("C:\\d\xc3\xa9j\xc3\xa0\\in.txt"));
}

void messages()
{
    check("a missing file, worded as on Linux", "No such file or directory",
          osmira::systemMessage(ERROR_FILE_NOT_FOUND));
    check("no access, worded as on Linux", "Permission denied", osmira::systemMessage(ERROR_ACCESS_DENIED));
    // The wording depends on the system's language, so only its shape is tested. The empty case
    // comes first because back() needs a character, and on failure the text itself is shown in
    // place of "yes".
    const std::string other = osmira::systemMessage(ERROR_SHARING_VIOLATION);
    check("any other: the system's text on one line, without its full stop", "yes",
          !other.empty() && other.find_first_of("\r\n") == std::string::npos && other.back() != '.'
              ? "yes"
              : other);
}

// Wine lets a path past 260 characters through without the \\?\ form, so
// that the files a run opens cannot tell; the form itself can.
void longPaths()
{
    // The relative rows spell this folder in their expected form, and the row from the root takes
    // its drive from it.
    SetCurrentDirectoryW(L"C:\\windows");
    // Each name stays below the usual limit of 255 characters for one component, while the whole
    // path passes 260.
    const std::wstring deep = std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b') + L"\\salida.txt";
    struct Row {
        const char *what;
        std::wstring path;
        std::wstring longForm;
    };
    const Row rows[] = {
        {"relative, made full", L"datos\\in.txt", L"\\\\?\\C:\\windows\\datos\\in.txt"},
        {"a drive's path", L"C:\\datos\\in.txt", L"\\\\?\\C:\\datos\\in.txt"},
        {"forward slashes, which the form does not turn", L"C:/datos/in.txt", L"\\\\?\\C:\\datos\\in.txt"},
        {". and .., which the form does not resolve", L"C:\\a\\.\\b\\..\\in.txt", L"\\\\?\\C:\\a\\in.txt"},
        {"from the drive's root", L"\\datos\\in.txt", L"\\\\?\\C:\\datos\\in.txt"},
        {"a server's share", L"\\\\servidor\\datos\\in.txt", L"\\\\?\\UNC\\servidor\\datos\\in.txt"},
        {"already in the form", L"\\\\?\\C:\\x\\..\\y", L"\\\\?\\C:\\x\\..\\y"},
        {"a device by its name", L"NUL", L"\\\\.\\NUL"},
        {"a device's own path", L"\\\\.\\pipe\\osmira", L"\\\\.\\pipe\\osmira"},
        {"320 characters, relative: whole", deep, L"\\\\?\\C:\\windows\\" + deep},
        {"empty: left for the call to refuse", L"", L""},
    };
    for (const Row &row : rows)
        check((std::string("long form: ") + row.what).c_str(), osmira::narrow(row.longForm),
              osmira::narrow(shared::longPath(row.path)));
}

} // namespace

// Returns 1 however many checks failed, so a large count cannot wrap round to a successful status.
int main()
{
    conversions();
    names();
    messages();
    longPaths();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
