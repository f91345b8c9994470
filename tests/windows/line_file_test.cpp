// The recording's file on Windows (host/script/line_file_windows.cpp), as
// a Windows program under Wine: at a path past MAX_PATH, the file standard
// error uses, the devices' names and a folder. (The programs' refusals, as
// a player meets them: tests/windows/wine, PlayersFiles.)
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/script/line_file.h"

namespace {

namespace fs = std::filesystem;

// Removes a folder and all it holds, by the wide calls at any length.
void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring full = folder + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) removeTree(full);
            else ::DeleteFileW(full.c_str());
        } while (::FindNextFileW(h, &found));
        ::FindClose(h);
    }
    ::RemoveDirectoryW(folder.c_str());
}

class LineFileWindows : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("gobbla-" + std::string(test->name()) + "-" + std::to_string(::GetCurrentProcessId()));
        removeTree(longForm(dir_).wstring());
        fs::create_directories(dir_);
        const std::wstring w = dir_.wstring();
        dir8_.resize(w.size() * 3);
        dir8_.resize(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                                                                    dir8_.data(), static_cast<int>(dir8_.size()),
                                                                    nullptr, nullptr)));
    }
    // The long form, past MAX_PATH.
    static fs::path longForm(const fs::path& p) { return fs::path(L"\\\\?\\" + p.wstring()); }
    void TearDown() override { removeTree(longForm(dir_).wstring()); }

    // A path as the programs take it: UTF-8 (their manifest's code page;
    // this test's is another), '/' or '\'.
    std::string path(const std::string& p) const { return dir8_ + "\\" + p; }

    fs::path dir_;
    std::string dir8_;
};

std::string contentOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(LineFileWindows, APathPastMaxPathIsWrittenAndAFileItMadeRemoved) {
    const fs::path folder = fs::path(std::string(100, 'a')) / std::string(100, 'b') / std::string(100, 'c');
    ASSERT_TRUE(fs::create_directories(longForm(dir_ / folder)));
    const std::string file = path(folder.string() + "\\rec.keys");
    ASSERT_GT(file.size(), 300u);
    host::script::LineFile f;
    ASSERT_EQ(f.open(file), "");
    EXPECT_EQ(f.append("# gobbla\n"), "");
    EXPECT_EQ(f.append("0 enter\n"), "");
    f.close(false);
    EXPECT_EQ(contentOf(longForm(dir_ / folder / "rec.keys")), "# gobbla\n0 enter\n");

    // Opened again, it was not made: kept on removal.
    ASSERT_EQ(f.open(file), "");
    f.close(true);
    EXPECT_TRUE(fs::exists(longForm(dir_ / folder) / "rec.keys"));
    // Made by the open: removed.
    const std::string made = path(folder.string() + "/made.keys");
    ASSERT_EQ(f.open(made), "");
    EXPECT_TRUE(fs::exists(longForm(dir_ / folder) / "made.keys"));
    f.close(true);
    EXPECT_FALSE(fs::exists(longForm(dir_ / folder) / "made.keys"));
    EXPECT_EQ(f.open(path(folder.string() + "/none/x.keys")), "No such file or directory");
}

TEST_F(LineFileWindows, TheFileStandardErrorUsesIsRefused) {
    const std::string file = path("err.txt");
    const HANDLE err = ::CreateFileW((dir_ / "err.txt").wstring().c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    const HANDLE was = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_ERROR_HANDLE, err);
    host::script::LineFile f;
    const std::string bySameName = f.open(file);
    const std::string byOtherName = f.open(path("./ERR.TXT"));
    const std::string another = f.open(path("other.txt"));
    ::SetStdHandle(STD_ERROR_HANDLE, was);
    ::CloseHandle(err);
    f.close(false);
    EXPECT_EQ(bySameName, "it is the file standard error uses");
    EXPECT_EQ(byOtherName, "it is the file standard error uses");
    EXPECT_EQ(another, "");
    EXPECT_EQ(contentOf(dir_ / "err.txt"), "");
}

TEST_F(LineFileWindows, DevicesNamesAndFoldersAreRefusedAndNothingMade) {
    host::script::LineFile f;
    struct Refused {
        std::string path, why;
    };
    const Refused refused[] = {
        {path("nul.keys"), "it names the device NUL, not a file"},
        {path("Con"), "it names the device CON, not a file"},
        {path("aux.tar.gz"), "it names the device AUX, not a file"},
        {path("com9 .txt"), "it names the device COM9, not a file"},
        {"lpt1", "it names the device LPT1, not a file"},
        {"C:prn", "it names the device PRN, not a file"},
        {path("CONOUT$"), "it names the device CONOUT$, not a file"},
        {path("com\xc2\xb9.keys"), "it names the device COM\xc2\xb9, not a file"},
        {dir_.string(), "Is a directory"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(f.open(r.path), r.why);
        EXPECT_FALSE(f.isOpen());
    }
    // Names that only look like them are files.
    for (const char* name : {"nully.keys", "com10", "lpt0.keys", "console", "auxiliary.txt", "con-.keys"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(f.open(path(name)), "");
        f.close(true);
    }
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
