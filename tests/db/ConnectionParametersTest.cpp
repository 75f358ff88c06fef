/*
 * Checks how the list of "name=value" parameters becomes the binary block that the client library
 * takes when connecting, and how a character set name leads to a code page. The expected blocks
 * are built from a version byte followed by items, in the same order as the list. Login data from
 * a dialog takes precedence over the list. The codec passed in decides the bytes of the values.
 */
#include "db/ConnectionParameters.h"
#include "db/CharacterSet.h"
#include "db/DatabaseError.h"
#include "text/SystemCodePage.h"

#include <gtest/gtest.h>

#include <ibase.h>

namespace {

// An item is a code byte, a length byte and the value: "SYSDBA" gives the code, 6 and six letters.
// One length byte allows at most 255 bytes of value.
QByteArray item(char code, const QByteArray& value) {
    return QByteArray(1, code) + QByteArray(1, static_cast<char>(value.size())) + value;
}

const TextCodec polish = systemCodec(QLocale(QLocale::Polish));

} // namespace

struct BlockCase {
    const char* name;
    QStringList parameters;
    QByteArray block;
    QString characterSet;
};

class ConnectionParameterBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(ConnectionParameterBlock, HasOneItemPerEntryInListOrder) {
    const BlockCase& c = GetParam();
    EXPECT_EQ(connectionParameterBlock(c.parameters, polish), c.block);
    EXPECT_EQ(characterSetOf(c.parameters), c.characterSet);
}

// The function at the end names each test after its case. GoogleTest accepts just letters, digits
// and underscores there, hence the underscores in the case names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionParameterBlock,
    testing::Values(
        BlockCase{"win1250",
                  {"user_name=SYSDBA", "password=masterkey", "lc_ctype=WIN1250"},
                  QByteArray(1, isc_dpb_version1) + item(isc_dpb_user_name, "SYSDBA") +
                      item(isc_dpb_password, "masterkey") + item(isc_dpb_lc_ctype, "WIN1250"),
                  "WIN1250"},
        BlockCase{"None_passed_as_typed",
                  {"user_name=SYSDBA", "password=", "lc_ctype=None"},
                  QByteArray(1, isc_dpb_version1) + item(isc_dpb_user_name, "SYSDBA") +
                      item(isc_dpb_password, "") + item(isc_dpb_lc_ctype, "None"),
                  "None"},
        BlockCase{"no_character_set",
                  {"user_name=SYSDBA", "password=x"},
                  QByteArray(1, isc_dpb_version1) + item(isc_dpb_user_name, "SYSDBA") +
                      item(isc_dpb_password, "x"),
                  "NONE"},
        // Values keep their blanks and are written in the system's 8-bit code page.
        BlockCase{"polish_letters_and_blanks",
                  {"user_name= Łukasz ", "password=żółw"},
                  QByteArray(1, isc_dpb_version1) + item(isc_dpb_user_name, " \xa3ukasz ") +
                      item(isc_dpb_password, "\xbf\xf3\xb3w"),
                  "NONE"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ConnectionParameterBlockUtf8, ValuesGoInUtf8AndThePathIsMarkedUtf8) {
    // The login replaces both the user name and the password, so "Łucja" and "hasło" do not occur
    // in the block. With the UTF-8 codec, an item without a value follows the list to mark the
    // path as UTF-8; the blocks for the Polish code page have no such item.
    EXPECT_EQ(connectionParameterBlock({"user_name=Łucja", "password=hasło", "lc_ctype=WIN1250"},
                                       TextCodec::utf8(), LoginCredentials{"Józef", "żółw"}),
              QByteArray(1, isc_dpb_version1) + item(isc_dpb_user_name, "J\xc3\xb3zef") +
                  item(isc_dpb_password, "\xc5\xbc\xc3\xb3\xc5\x82w") +
                  item(isc_dpb_lc_ctype, "WIN1250") + item(isc_dpb_utf8_filename, ""));
}

TEST(ClientEncoding, IsUtf8UnlessTheLocaleNamesAnEightBitCharacterSet) {
    // The names for plain ASCII count as UTF-8 too: this is what a process in the C locale
    // reports, and ASCII text has the same bytes in both.
    const std::pair<const char*, bool> cases[] = {
        {"UTF-8", true},   {"utf8", true},     {"ANSI_X3.4-1968", true},
        {"ASCII", true},   {"US-ASCII", true}, {"ISO-8859-2", false},
        {"CP1250", false}, {"KOI8-R", false},  {"", false},
    };
    for (const auto& [codeset, utf8] : cases) {
        EXPECT_EQ(clientReadsUtf8(QByteArray(codeset)), utf8) << codeset;
    }
}

TEST(ConnectionParameterBlockLogin, DialogCredentialsReplaceTheListsOrAreAdded) {
    const LoginCredentials login{"ADAM", "tajne"};
    // Replaced values keep their places in the list, so the character set stays last.
    EXPECT_EQ(connectionParameterBlock({"user_name=SYSDBA", "password=x", "lc_ctype=ASCII"}, polish,
                                       login),
              QByteArray(1, isc_dpb_version1) + item(isc_dpb_user_name, "ADAM") +
                  item(isc_dpb_password, "tajne") + item(isc_dpb_lc_ctype, "ASCII"));
    // Here the list has neither a user nor a password, so both are added after its last entry, the
    // user first.
    EXPECT_EQ(connectionParameterBlock({"lc_ctype=ASCII"}, polish, login),
              QByteArray(1, isc_dpb_version1) + item(isc_dpb_lc_ctype, "ASCII") +
                  item(isc_dpb_user_name, "ADAM") + item(isc_dpb_password, "tajne"));
}

TEST(ConnectionParameterBlockErrors, UnknownEntryAndOverlongValueAreRefused) {
    EXPECT_THROW(connectionParameterBlock({"role=ADMIN"}, polish), DatabaseError);
    // A length of 256 does not fit in the item's single length byte, while 255, tried next, is the
    // largest that does.
    EXPECT_THROW(connectionParameterBlock({"password=" + QString(256, 'x')}, polish),
                 DatabaseError);
    EXPECT_NO_THROW(connectionParameterBlock({"password=" + QString(255, 'x')}, polish));
}

TEST(CharacterSetCodePage, FollowsTheCharacterSetName) {
    // A western code page as the fallback keeps the cases apart: WINDOWS-1250 can come only from
    // the name WIN1250, and WINDOWS-1252 shows that the fallback was taken, as for "NONE",
    // "OCTETS" and an unknown name. The case of the letters does not matter.
    const TextCodec western = systemCodec(QLocale(QLocale::English));
    const std::pair<QString, QString> cases[] = {
        {"WIN1250", "WINDOWS-1250"}, {"DOS852", "CP852"},         {"ASCII", "ASCII"},
        {"NONE", "WINDOWS-1252"},    {"None", "WINDOWS-1252"},    {"", "WINDOWS-1252"},
        {"win1250", "WINDOWS-1250"}, {"WIN1251", "WINDOWS-1251"}, {"ISO8859_2", "ISO-8859-2"},
        {"UTF8", "UTF-8"},           {"OCTETS", "WINDOWS-1252"},  {"NO_SUCH_SET", "WINDOWS-1252"},
    };
    for (const auto& [characterSet, codePage] : cases) {
        EXPECT_EQ(codecForCharacterSet(characterSet, western).name(), codePage)
            << characterSet.toStdString();
    }
}
