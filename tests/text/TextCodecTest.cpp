/*
 * Checks how text is converted between Unicode and the bytes of a named code page, and which code
 * page is chosen for a locale. A codec is made by name, then decodes and encodes; names it cannot
 * serve raise an exception. The last test ties the two parts together by building a codec for
 * every locale it lists.
 */
#include "text/TextCodec.h"
#include "text/SystemCodePage.h"

#include <gtest/gtest.h>

TEST(TextCodec, EightBitCodePagesDecodeAndEncodePolishLetters) {
    struct Case {
        const char* codePage;
        QByteArray bytes;
    };
    // The same phrase in three encodings. Each Polish letter takes one byte in the code pages and
    // two in UTF-8, so both directions are compared with exact bytes.
    const Case cases[] = {{"WINDOWS-1250", "Krak\xf3w \xa3\xf3\xbf\xb3\xe6"},
                          {"CP852", "Krak\xa2w \x9d\xa2\xbe\x88\x86"},
                          {"UTF-8", "Krak\xc3\xb3w \xc5\x81\xc3\xb3\xc5\xbc\xc5\x82\xc4\x87"}};
    for (const Case& c : cases) {
        const TextCodec codec = TextCodec::forName(c.codePage);
        EXPECT_EQ(codec.decode(c.bytes), QStringLiteral("Kraków Łóżłć")) << c.codePage;
        EXPECT_EQ(codec.encode(QStringLiteral("Kraków Łóżłć")), c.bytes) << c.codePage;
    }
}

TEST(TextCodec, UnrepresentableCharactersBecomeQuestionMarks) {
    // The euro sign has a place in Windows-1250, byte 0x80, so only the other two characters are
    // replaced. CP852 has no such place and gives a question mark.
    EXPECT_EQ(TextCodec::forName("WINDOWS-1250").encode(QStringLiteral("€ Ж ☃")), "\x80 ? ?");
    EXPECT_EQ(TextCodec::forName("ASCII").encode(QStringLiteral("Łódź")), "??d?");
    EXPECT_EQ(TextCodec::forName("CP852").encode(QStringLiteral("€")), "?");
}

TEST(TextCodec, EveryByteOfAnEightBitCodePageSurvivesARoundTrip) {
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<char>(i);
    }
    // Getting every byte back requires each of the 256 values to decode to a character of its own;
    // two that shared one could not be told apart when encoding.
    for (const char* codePage : {"WINDOWS-1250", "WINDOWS-1252", "CP852"}) {
        const TextCodec codec = TextCodec::forName(codePage);
        EXPECT_EQ(codec.encode(codec.decode(all)), all) << codePage;
    }
    // 0x81 is undefined in Windows-1250 and stands for the control character of that number.
    EXPECT_EQ(TextCodec::forName("WINDOWS-1250").decode("\x81"), QString(QChar(0x81)));
}

TEST(TextCodec, UnknownOrMultiByteNamesAreRefused) {
    EXPECT_THROW(TextCodec::forName("NO-SUCH-CODE-PAGE"), std::invalid_argument);
    EXPECT_THROW(TextCodec::forName("UTF-16LE"), std::invalid_argument);
}

TEST(SystemCodePage, FollowsTheLocalesLanguage) {
    // Serbian is listed with its Cyrillic script, because the language alone does not settle the
    // alphabet. The C locale has to get a usable code page as well.
    const std::pair<QLocale, const char*> cases[] = {
        {QLocale(QLocale::Polish, QLocale::Poland), "WINDOWS-1250"},
        {QLocale(QLocale::Czech), "WINDOWS-1250"},
        {QLocale(QLocale::Russian), "WINDOWS-1251"},
        {QLocale(QLocale::Serbian, QLocale::CyrillicScript, QLocale::Serbia), "WINDOWS-1251"},
        {QLocale(QLocale::Greek), "WINDOWS-1253"},
        {QLocale(QLocale::Turkish), "WINDOWS-1254"},
        {QLocale(QLocale::Lithuanian), "WINDOWS-1257"},
        {QLocale(QLocale::Thai), "CP874"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "WINDOWS-1252"},
        {QLocale::c(), "WINDOWS-1252"},
    };
    for (const auto& [locale, codePage] : cases) {
        EXPECT_EQ(systemCodePageName(locale), codePage) << locale.name().toStdString();
        EXPECT_NO_THROW(systemCodec(locale));
    }
}
