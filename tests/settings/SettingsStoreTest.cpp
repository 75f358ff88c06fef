/*
 * Checks the INI text model on its own and then the settings store that keeps such a text in a
 * file. Most store tests follow one path: put exact bytes in the file, call Reload(), read or
 * write through "section\key" paths, call Flush() and compare the bytes on disk. A second Reload()
 * shows what a later run of the program would see. The expected bytes fix the file format: CRLF
 * line ends, a blank line after each section, escapes for control characters, and the encoding the
 * file had when it was read. The last tests cover files that can't be written, can't be opened or
 * aren't regular files.
 */
#include "settings/SettingsStore.h"
#include "settings/IniDocument.h"
#include "settings/SettingsError.h"
#include "text/SystemCodePage.h"

#include "../support/FileSystemFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The 8-bit code page of a Polish locale, in which "ą" is the single byte B9 that the new-file
// test expects.
const TextCodec polish = systemCodec(QLocale(QLocale::Polish));

// UTF-16 big-endian bytes, made by hand rather than by the converter under test.
QByteArray bigEndian(const QString& text) {
    // The high byte of each UTF-16 unit goes first: "Ł" (U+0141) becomes 01 41.
    QByteArray bytes;
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() >> 8);
        bytes += static_cast<char>(c.unicode() & 0xFF);
    }
    return bytes;
}

// Every test gets its own temporary folder and a store on it. The store is not loaded yet, so
// tests call Reload() themselves before using it.
class Store : public testing::Test {
protected:
    // Replaces the whole file, and closes it on return so that the next Reload() sees all the
    // bytes. A failed ASSERT here ends only this helper, not the calling test.
    void writeFile(const QByteArray& bytes) {
        QFile file(store.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that can't be opened gives empty bytes, the same as an empty file.
    QByteArray fileBytes() const {
        QFile file(store.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    // Must stay declared after folder, because its initializer uses folder.path() and members are
    // built in the order of declaration.
    SettingsStore store{folder.path(), polish};
};

} // namespace

TEST(IniDocument, ParsesTrimsAndMatchesWithoutCase) {
    // The input mixes CRLF, LF and a lone CR, and each of them must end a line. The key ends at
    // the first "=", so later ones belong to the value.
    const IniDocument document = IniDocument::parse("przed sekcja=1\r\n"
                                                    "; komentarz\r\n"
                                                    "  [ Main ]  \r\n"
                                                    "\tKey = value with = sign \r\n"
                                                    "line without equals\n"
                                                    "\n"
                                                    "[second]\r"
                                                    "a=1\r\n"
                                                    "A=2\r\n");
    EXPECT_FALSE(document.hasKey("", "przed sekcja"));
    EXPECT_EQ(document.value("MAIN", "key"), "value with = sign");
    // Both "a" and "A" name the same key here, and the first line of a repeated key wins.
    EXPECT_EQ(document.value("SECOND", "a"), "1");
    // Text before the first section, comments and the original blank lines are gone, while the
    // line without "=" and both lines of the repeated key remain.
    EXPECT_EQ(document.toText(), "[Main]\r\nKey=value with = sign\r\nline without equals\r\n\r\n"
                                 "[second]\r\na=1\r\nA=2\r\n\r\n");
}

TEST(IniDocument, WritesInPlaceAndAppendsWhatIsNew) {
    IniDocument document = IniDocument::parse("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
    // "Y" finds the line "y=2" and changes its value in place, keeping the file's spelling. The
    // new key "w" goes to the end of [A], and the new section [C] to the end of the text.
    document.setValue("a", "Y", "20");
    document.setValue("A", "w", "4");
    document.setValue("C", "v", "5");
    document.removeKey("a", "X");
    EXPECT_EQ(document.toText(), "[A]\r\ny=20\r\nw=4\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nv=5\r\n\r\n");
}

TEST(IniDocument, RemovingARepeatedKeyRemovesEveryLineOfIt) {
    IniDocument document = IniDocument::parse("[A]\r\nx=1\r\ny=2\r\nX=3\r\n");
    EXPECT_EQ(document.value("a", "x"), "1");
    // If only the first line were removed, "X=3" would come to light as the key's value. The later
    // setValue() therefore finds no line to reuse and appends "x" after "y".
    document.removeKey("A", "x");
    EXPECT_FALSE(document.hasKey("A", "X"));
    document.setValue("A", "x", "4");
    EXPECT_EQ(document.keys("a"), QStringList({"y", "x"}));
    EXPECT_EQ(document.toText(), "[A]\r\ny=2\r\nx=4\r\n\r\n");
}

TEST_F(Store, LinesWithoutAKeyAreKeptExactlyOverRuns) {
    // The line "=e_User_Text=X" has an empty name before its first "=", so it must not be taken
    // for the key e_User_Text, whose value is ADAM.
    const QByteArray file = "[MAIN]\r\n=abc\r\n=e_User_Text=X\r\n= spaced =\r\nno equals\r\n"
                            "e_User_Text=ADAM\r\n\r\n";
    writeFile(file);
    // Several runs are needed to catch a line that changes a little with each load and save, such
    // as one that gains or loses a "=" or a blank.
    for (int run = 0; run < 3; ++run) {
        store.Reload();
        EXPECT_EQ(store.ReadString("MAIN\\e_User_Text", ""), "ADAM");
        store.WriteString("MAIN\\e_User_Text", "ADAM");
        store.Flush();
        EXPECT_EQ(fileBytes(), file) << "run " << run;
    }
}

TEST_F(Store, ControlCharactersInNamesAreWrittenVisiblyAndReadBackAsThemselves) {
    store.Reload();
    // Each name with its section line in the file.
    const std::pair<QString, QByteArray> names[] = {
        {"MAIN", "[MAIN]"},
        {"A\nMAIN", "[A%0AMAIN]"},
        {"A\r\nB:NOTES", "[A%0D%0AB:NOTES]"},
        {"TAB\tX\x7f", "[TAB%09X%7F]"},
        {"100%", "[100%25]"},
        {"A%0AMAIN", "[A%250AMAIN]"},
    };
    // "%" is escaped as well, so that names stay distinct: a line feed is written as "%0A", while
    // a name that really contains "%0A" is written as "%250A".
    QByteArray expected;
    for (int i = 0; i < int(std::size(names)); ++i) {
        store.WriteInteger(names[i].first + "\\Key\nline", i);
        expected += names[i].second + "\r\nKey%0Aline=" + QByteArray::number(i) + "\r\n\r\n";
    }
    store.Flush();
    EXPECT_EQ(fileBytes(), expected);
    store.Reload();
    for (int i = 0; i < int(std::size(names)); ++i) {
        EXPECT_EQ(store.ReadInteger(names[i].first + "\\Key\nline", -1), i)
            << names[i].second.constData();
    }
    // A "%" that escaping did not write stays a plain character.
    writeFile("[50%41]\r\nKey%ZZ=1\r\n");
    store.Reload();
    // Only escapes that the writer itself produces are undone. "%41" would be the letter A, which
    // is never escaped, and "%ZZ" is not hexadecimal, so both stay as they are.
    EXPECT_EQ(store.ReadString("50%41\\Key%ZZ", ""), "1");
}

TEST_F(Store, ControlCharactersInValuesAreEscapedAndReadBackAsThemselves) {
    store.Reload();
    // Each value with its line in the file.
    const std::pair<QString, QByteArray> values[] = {
        {"a.fdb\r\n[MAIN]\r\ne_code_Text=EVIL", "a.fdb%0D%0A[MAIN]%0D%0Ae_code_Text=EVIL"},
        {"line\nfeed", "line%0Afeed"},
        {"tab\there", "tab%09here"},
        {QString("nul") + QChar(0) + "end", "nul%00end"},
        {"del\x7f", "del%7F"},
        {QString("c1") + QChar(0x85), "c1%85"},
        {"LIKE 'A%'", "LIKE 'A%25'"},
        {"%0A", "%250A"},
        {"trailing\n", "trailing%0A"},
        {"plain", "plain"},
    };
    // Once a value needs escaping the file opens with this line, which tells the reader that "%"
    // in values starts an escape. From then on a plain "%" is written as "%25" too, as in "LIKE
    // 'A%25'".
    QByteArray expected = QByteArray(IniDocument::valuesEscapedLine) + "\r\n[S]\r\n";
    for (int i = 0; i < int(std::size(values)); ++i) {
        store.WriteString(QStringLiteral("S\\v%1").arg(i), values[i].first);
        expected += "v" + QByteArray::number(i) + "=" + values[i].second + "\r\n";
    }
    store.Flush();
    EXPECT_EQ(fileBytes(), expected + "\r\n");
    store.Reload();
    for (int i = 0; i < int(std::size(values)); ++i) {
        // The default "-" is none of the stored values, so a lost key can't pass for a stored one.
        EXPECT_EQ(store.ReadString(QStringLiteral("S\\v%1").arg(i), "-"), values[i].first)
            << values[i].second.constData();
    }
    // Written raw, the first value would have broken into lines and opened a [MAIN] section with
    // this key. Getting the default back shows that it stayed one value.
    EXPECT_EQ(store.ReadString("MAIN\\e_code_Text", "-"), "-");
}

TEST_F(Store, OlderFilesKeepTheirValuesAsWritten) {
    // No escape line: every "%" is the character itself, and a value that needs no escaping is
    // written back as it was, without the line.
    const QByteArray old = "[S]\r\npath=/home/a%0Ab%25.fdb\r\nsql=LIKE '50%'\r\n\r\n";
    writeFile(old);
    store.Reload();
    EXPECT_EQ(store.ReadString("S\\path", ""), "/home/a%0Ab%25.fdb");
    EXPECT_EQ(store.ReadString("S\\sql", ""), "LIKE '50%'");
    // These values contain "%", so only their meaning is compared after the save, not the bytes.
    // The file without any "%" below must come back byte for byte.
    store.Flush();
    store.Reload();
    EXPECT_EQ(store.ReadString("S\\path", ""), "/home/a%0Ab%25.fdb");
    EXPECT_EQ(store.ReadString("S\\sql", ""), "LIKE '50%'");

    const QByteArray plain = "[S]\r\npath=/home/a.fdb\r\n\r\n";
    writeFile(plain);
    store.Reload();
    store.Flush();
    EXPECT_EQ(fileBytes(), plain);
}

TEST_F(Store, ListsReadOnlyTheItemsThatExist) {
    const QString path = "Form_kwSQL\\Memo_SQL_Lines";
    struct Case {
        const char* section;
        QStringList expected;
    };
    // Count is only an upper limit, and the list ends at the last item found. In the last case
    // Count is 3, but "Item01" is not the name of an item and "item1" matches without regard to
    // case, so index 0 is filled with an empty string and the result has two entries.
    const Case cases[] = {
        {"Count=2147483647\r\nItem0=a\r\nItem1=b\r\n", {"a", "b"}},
        {"Item2=c\r\nItem0=a\r\nCount=3\r\n", {"a", "", "c"}},
        {"Count=1\r\nItem0=a\r\nItem1=b\r\n", {"a"}},
        {"Count=-5\r\nItem0=a\r\n", {}},
        {"Count=duzo\r\nItem0=a\r\n", {}},
        // A damaged file: an item far past the others is not worth billions of empty lines.
        {"Count=2147483647\r\nItem0=a\r\nItem2147483646=z\r\n", {"a"}},
        {"Count=3\r\nItem01=a\r\nitem1=b\r\n", {"", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        writeFile(QByteArray("[Form_kwSQL\\Memo_SQL_Lines]\r\n") + c.section);
        store.Reload();
        // The old content must be replaced, even when the list read is empty. The call still
        // returns true then, because the section exists.
        QStringList read{"stale"};
        EXPECT_TRUE(store.ReadStringList(path, read));
        EXPECT_EQ(read, c.expected);
    }
    writeFile("[Form_kwSQL\\Memo_SQL_Lines]\r\nCount=2147483647\r\nItem0=a\r\nItem1=b\r\n"
              "x=1\r\nItem7=h\r\nItem01=keep\r\n");
    store.Reload();
    // Writing a shorter list must also remove stray items such as Item7, which would reappear if
    // Count grew again. Other keys of the section, Item01 among them, are left alone.
    store.WriteStringList(path, {"z"});
    store.Flush();
    EXPECT_EQ(fileBytes(),
              "[Form_kwSQL\\Memo_SQL_Lines]\r\nCount=1\r\nItem0=z\r\nx=1\r\nItem01=keep\r\n\r\n");
}

TEST_F(Store, FlushCreatesTheFoldersOfANewFile) {
    // Neither of the two folders exists yet. Reload() accepts that as a store without settings,
    // and Flush() creates them.
    SettingsStore nested(folder.filePath("config/Lumbra"), polish);
    nested.Reload();
    nested.WriteString("MAIN\\x", "1");
    nested.Flush();
    QFile file(folder.filePath("config/Lumbra/Lumbra.INI"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[MAIN]\r\nx=1\r\n\r\n");
}

TEST(StoreOnAFullDisk, FlushLeavesTheOldFileWholeAndSaysNothing) {
    SmallDisk disk(64);
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.reason().toStdString();
    }
    QByteArray old = "[MAIN]\r\ne_Pass_Text={secretbox}abc\r\n\r\n[Form_kwSQL\\Memo_SQL_Lines]\r\n";
    // Fills the old file to at least 24 KB. The 3000 list lines written later come to about
    // 110,000 bytes, more than four times as much.
    for (int i = 0; old.size() < 24 * 1024; ++i) {
        old += "Item" + QByteArray::number(i) + "=SELECT * FROM T\r\n";
    }
    QFile file(disk.filePath("Lumbra.INI"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(old);
    file.close();
    SettingsStore store(QFileInfo(file).absolutePath(), polish);
    store.Reload();
    store.WriteStringList("Form_kwSQL\\Memo_SQL_Lines",
                          QStringList(3000, "SELECT 1 FROM RDB$DATABASE"));
    EXPECT_NO_THROW(store.Flush());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // EXPECT_TRUE keeps a mismatch from printing both large texts.
    EXPECT_TRUE(file.readAll() == old);
    // The old file must be the only one left, so a partly written file may not stay behind in the
    // folder.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files),
              QStringList{"Lumbra.INI"});
}

TEST_F(Store, EncodingsRoundTripWithTheirMarks) {
    // The text is already in the form Flush() writes, with a blank line after the section, so the
    // saved bytes can be compared exactly.
    const QString text = QStringLiteral("[MAIN]\r\nfn_ib_Text=C:\\Łódź\\baza.fdb\r\n\r\n");
    // The UTF-16 case passes its length explicitly because ASCII characters contain zero bytes
    // there, which would end a C string. It takes the units in the host's byte order, so it
    // expects a little-endian machine. The 8-bit case has no mark and is read in the store's code
    // page.
    const std::pair<const char*, QByteArray> cases[] = {
        {"utf8", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf16le", QByteArray("\xFF\xFE") +
                        QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
        {"utf16be", QByteArray("\xFE\xFF") + bigEndian(text)},
        {"eight_bit", polish.encode(text)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeFile(bytes);
        store.Reload();
        EXPECT_EQ(store.ReadString("MAIN\\fn_ib_Text", ""), "C:\\Łódź\\baza.fdb");
        store.Flush();
        EXPECT_EQ(fileBytes(), bytes);
    }
}

TEST_F(Store, ValuesTheCodePageCannotHoldTurnTheFileIntoUtf8) {
    // The code page the file is read in, the value stored, and whether the file stays 8-bit.
    struct Case {
        const char* name;
        TextCodec codePage;
        QString value;
        bool staysEightBit;
    };
    const TextCodec western = systemCodec(QLocale(QLocale::English));
    const TextCodec cyrillic = systemCodec(QLocale(QLocale::Russian));
    // The same value appears with different code pages, because what matters is whether the code
    // page has all its characters: "Жук" stays 8-bit in the Cyrillic one and forces UTF-8 in the
    // Polish one.
    const Case cases[] = {
        {"polish_in_western", western, "/home/tester/gęś ąę.fdb", false},
        {"cyrillic_in_polish", polish, "Жук.fdb", false},
        {"polish_in_polish", polish, "/home/tester/gęś ąę.fdb", true},
        {"cyrillic_in_cyrillic", cyrillic, "Жук.fdb", true},
        {"ascii_in_western", western, "/home/tester/baza.fdb", true},
        {"symbol_in_polish", polish, "a ∑ b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(existing ? "existing file" : "new file");
            // All cases share one folder, and a file that has become UTF-8 stays UTF-8, so a
            // leftover would spoil the next case.
            QFile::remove(store.filePath());
            if (existing) {
                // Plain ASCII without a mark reads the same in each of these code pages.
                writeFile("[MAIN]\r\ne_User_Text=ADAM\r\n\r\n");
            }
            SettingsStore codePageStore(folder.path(), c.codePage);
            codePageStore.Reload();
            codePageStore.WriteString("MAIN\\fn_ib_Text", c.value);
            EXPECT_EQ(codePageStore.Flush(), std::nullopt);
            const QByteArray bytes = fileBytes();
            EXPECT_EQ(!bytes.startsWith("\xEF\xBB\xBF"), c.staysEightBit);
            codePageStore.Reload();
            EXPECT_EQ(codePageStore.ReadString("MAIN\\fn_ib_Text", ""), c.value);
            EXPECT_EQ(codePageStore.ReadString("MAIN\\e_User_Text", ""), existing ? "ADAM" : "");
            // Once UTF-8, it stays so.
            codePageStore.WriteString("MAIN\\fn_ib_Text", "x");
            // "x" would fit any of the code pages, yet the file must not switch back.
            codePageStore.Flush();
            EXPECT_EQ(fileBytes().startsWith("\xEF\xBB\xBF"), !c.staysEightBit);
        }
    }
}

TEST_F(Store, NewFileIsEightBitWithCrLfAndSectionsInOrder) {
    store.Reload();
    store.WriteInteger("MAIN\\FormVersion", 0);
    store.WriteBoolean("MAIN\\chb_loginprompt_Checked", true);
    store.WriteString("CUSTOMERS:NOTES\\OpenDialog_FileName", "ą.txt");
    store.Flush();
    // Sections and keys appear in the order of the first writes. The byte B9 is "ą" in the Polish
    // code page, and no mark is written.
    EXPECT_EQ(fileBytes(), "[MAIN]\r\nFormVersion=0\r\nchb_loginprompt_Checked=TRUE\r\n\r\n"
                           "[CUSTOMERS:NOTES]\r\nOpenDialog_FileName=\xb9.txt\r\n\r\n");
}

TEST_F(Store, BooleansAndIntegersReadByTheirRules) {
    writeFile("[S]\r\na=yes\r\nb=Y\r\nc=1\r\nd=no\r\ne=0\r\nf=maybe\r\ng=\r\nh=abc\r\ni=-12\r\n");
    store.Reload();
    const std::pair<const char*, bool> booleans[] = {
        {"a", true}, {"b", true}, {"c", true}, {"d", false}, {"e", false}};
    for (const auto& [key, expected] : booleans) {
        // The default is the opposite of the expected value, so a key that was not understood
        // can't pass by falling back to it.
        EXPECT_EQ(store.ReadBoolean(QString("S\\") + key, !expected), expected) << key;
    }
    // A word that is neither yes nor no counts as missing, and the caller's default decides.
    EXPECT_TRUE(store.ReadBoolean("S\\f", true));
    EXPECT_FALSE(store.ReadBoolean("S\\f", false));
    // A key that is present but empty reads as 0; the default 7 is used only when the key is
    // absent.
    EXPECT_EQ(store.ReadInteger("S\\g", 7), 0);
    EXPECT_EQ(store.ReadInteger("S\\missing", 7), 7);
    EXPECT_EQ(store.ReadInteger("S\\i", 7), -12);
    try {
        // Unlike an unknown boolean, text that is not a number raises an error instead of giving
        // the default.
        store.ReadInteger("S\\h", 7);
        FAIL() << "no error";
    } catch (const SettingsError& error) {
        EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
    }
}

TEST_F(Store, StringListsKeepASectionOfTheirOwn) {
    store.Reload();
    const QString path = SettingsStore::join("Form_kwSQL\\", "Memo_SQL_Lines");
    store.WriteStringList(path, {"a", "b", "c", "d", "e"});
    // The second list is shorter, so Item2 to Item4 of the first must disappear from the section.
    store.WriteStringList(path, {"SELECT *", "  FROM T"});
    QStringList read;
    ASSERT_TRUE(store.ReadStringList(path, read));
    EXPECT_EQ(read, QStringList({"SELECT *", "  FROM T"}));
    store.Flush();
    EXPECT_EQ(fileBytes(), "[Form_kwSQL\\Memo_SQL_Lines]\r\nItem0=SELECT *\r\nItem1=  FROM T\r\n"
                           "Count=2\r\n\r\n");
    // An empty list is still a stored list: reading it returns true, while a path that was never
    // written returns false.
    store.WriteStringList(path, {});
    ASSERT_TRUE(store.ReadStringList(path, read));
    EXPECT_TRUE(read.isEmpty());
    EXPECT_FALSE(store.ReadStringList("Form_kwSQL\\Other", read));
    // After a restart the leading blanks are gone: every value is trimmed when read.
    store.WriteStringList(path, {"  FROM T"});
    store.Flush();
    store.Reload();
    ASSERT_TRUE(store.ReadStringList(path, read));
    EXPECT_EQ(read, QStringList{"FROM T"});
}

TEST_F(Store, PathsJoinIntoSectionsAndKeys) {
    using SectionAndKey = std::pair<QString, QString>;
    EXPECT_EQ(SettingsStore::sectionAndKey("MAIN\\NormPos"), SectionAndKey("MAIN", "NormPos"));
    EXPECT_EQ(SettingsStore::join("CUSTOMERS\\", "FormVersion"), "CUSTOMERS\\FormVersion");
    // Repeated backslashes collapse into one and those at either end are dropped.
    EXPECT_EQ(SettingsStore::join("\\\\a\\\\b\\", "\\c"), "a\\b\\c");
    // The last backslash separates the key, so a section name may itself contain backslashes.
    EXPECT_EQ(SettingsStore::sectionAndKey("a\\b\\c"), SectionAndKey("a\\b", "c"));
}

TEST_F(Store, ReadOnlyFileKeepsNothing) {
    writeFile("[MAIN]\r\nx=1\r\n");
    QFile::setPermissions(store.filePath(), QFileDevice::ReadOwner | QFileDevice::ReadUser);
    store.Reload();
    EXPECT_TRUE(store.isReadOnly());
    store.WriteString("MAIN\\x", "2");
    // The write is dropped at once rather than at Flush(), so the program goes on seeing the value
    // in the file.
    EXPECT_EQ(store.ReadString("MAIN\\x", ""), "1");
    store.Flush();
    // A save would have added the blank line after the section, so the unchanged bytes also show
    // that the file was not rewritten.
    EXPECT_EQ(fileBytes(), "[MAIN]\r\nx=1\r\n");
}

TEST_F(Store, FileThatCannotBeReadStopsStartUp) {
    // A folder in place of the file can't be opened for reading whatever the user's rights are, so
    // the failure doesn't depend on permissions.
    QDir(folder.path()).mkdir("Lumbra.INI");
    try {
        store.Reload();
        FAIL() << "no error";
    } catch (const SettingsError& error) {
        // Only the beginning is compared, because the reason that follows it may differ between
        // systems.
        EXPECT_TRUE(
            QString(error.what()).startsWith("Cannot open file \"" + store.filePath() + "\". "))
            << error.what();
    }
}

TEST_F(Store, APipeUnderTheFileNameIsNeitherReadNorWrittenOver) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(store.filePath()).constData(), 0600), 0);
    // Reading the pipe would wait for a writer that never comes.
    store.Reload();
    EXPECT_EQ(store.ignoredFileReason(),
              QStringLiteral("The settings file \"%1\" is not a regular file; the program runs "
                             "with its default settings and keeps none")
                  .arg(store.filePath()));
    EXPECT_TRUE(store.isReadOnly());
    // With the file ignored, reads give the caller's defaults and writes are dropped, so Flush()
    // has nothing to report.
    EXPECT_EQ(store.ReadString("MAIN\\e_User_Text", "SYSDBA"), "SYSDBA");
    store.WriteString("MAIN\\e_User_Text", "ADAM");
    EXPECT_EQ(store.Flush(), std::nullopt);
    EXPECT_EQ(QFileInfo(store.filePath()).isFile(), false);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(store.filePath()).constData(), &status), 0);
    // The pipe must still be there: saving by putting a new file in its place would have left a
    // regular file.
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}
