#include "text/cp932_fit.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <unicode/ucnv.h>

namespace orvane {

namespace {

// Characters the code page does not hold, written as the character of the code page that Windows'
// best-fit mapping gives them: the look-alikes other systems write (WAVE DASH, MINUS SIGN, EM DASH,
// DOUBLE VERTICAL LINE, the Latin-1 signs) and the kanji variants that JIS X 0208 holds in another
// form. Two entries differ from Windows on purpose: ¥ and ‾ would become the single bytes 0x5C and
// 0x7E, which read back as a backslash and a tilde; the full-width forms read back as what was meant.
const std::vector<Cp932LookAlike> LOOK_ALIKES = {
    {0x00A2, 0xFFE0}, // ¢ → ￠
    {0x00A3, 0xFFE1}, // £ → ￡
    {0x00A5, 0xFFE5}, // ¥ → ￥ (not 0x5C, which reads back as a backslash)
    {0x00A6, 0xFFE4}, // ¦ → ￤
    {0x00AC, 0xFFE2}, // ¬ → ￢
    {0x2014, 0x2015}, // — → ―
    {0x2016, 0x2225}, // ‖ → ∥
    {0x203E, 0xFFE3}, // ‾ → ￣ (not 0x7E, which reads back as a tilde)
    {0x2212, 0xFF0D}, // − → －
    {0x301C, 0xFF5E}, // 〜 → ～
    {0x4FE0, 0x4FA0}, // 俠 → 侠
    {0x525D, 0x5265}, // 剝 → 剥
    {0x555E, 0x5516}, // 啞 → 唖
    {0x5699, 0x565B}, // 嚙 → 噛
    {0x56CA, 0x56A2}, // 囊 → 嚢
    {0x5861, 0x586B}, // 塡 → 填
    {0x5C5B, 0x5C4F}, // 屛 → 屏
    {0x5C62, 0x5C61}, // 屢 → 屡
    {0x6414, 0x63BB}, // 搔 → 掻
    {0x6451, 0x63B4}, // 摑 → 掴
    {0x6522, 0x6505}, // 攢 → 攅
    {0x6805, 0x67F5}, // 栅 → 柵
    {0x688E, 0x688D}, // 梎 → 梍
    {0x6F51, 0x6E8C}, // 潑 → 溌
    {0x7006, 0x6D9C}, // 瀆 → 涜
    {0x7130, 0x7114}, // 焰 → 焔
    {0x7626, 0x75E9}, // 瘦 → 痩
    {0x79B1, 0x7977}, // 禱 → 祷
    {0x7C1E, 0x7BAA}, // 簞 → 箪
    {0x7E48, 0x7E66}, // 繈 → 繦
    {0x7E61, 0x7E4D}, // 繡 → 繍
    {0x7E6B, 0x7E4B}, // 繫 → 繋
    {0x8141, 0x80FC}, // 腁 → 胼
    {0x8346, 0x834A}, // 荆 → 荊
    {0x840A, 0x83B1}, // 萊 → 莱
    {0x8523, 0x848B}, // 蔣 → 蒋
    {0x87EC, 0x8749}, // 蟬 → 蝉
    {0x881F, 0x874B}, // 蠟 → 蝋
    {0x8EC0, 0x8EAF}, // 軀 → 躯
    {0x91AC, 0x91A4}, // 醬 → 醤
    {0x91B1, 0x9197}, // 醱 → 醗
    {0x9830, 0x982C}, // 頰 → 頬
    {0x9839, 0x983D}, // 頹 → 頽
    {0x985A, 0x985B}, // 顚 → 顛
    {0x9A52, 0x9A28}, // 驒 → 騨
    {0x9DD7, 0x9D0E}, // 鷗 → 鴎
    {0x9E7C, 0x9E78}, // 鹼 → 鹸
    {0x9EB4, 0x9EB9}, // 麴 → 麹
    {0x9EB5, 0x9EBA}, // 麵 → 麺
};

// Every character some code of the code page reads back as, found once by reading every code.
class HeldCharacters
{
public:
    HeldCharacters()
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("windows-31j", &status),
                                                                     &ucnv_close);
        if (U_FAILURE(status))
            return;
        const auto read = [&](const char *bytes, int32_t length) {
            UChar out[4];
            UErrorCode s = U_ZERO_ERROR;
            ucnv_reset(converter.get());
            ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &s);
            const int32_t n = ucnv_toUChars(converter.get(), out, 4, bytes, length, &s);
            if (U_SUCCESS(s) && n == 1 && out[0] != 0xFFFD)
                m_held.set(out[0]);
        };
        for (int b = 0; b < 0x100; ++b) {
            const char one = static_cast<char>(b);
            read(&one, 1);
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0)
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                read(two, 2);
            }
        }
    }

    bool holds(char32_t c) const { return c < 0x10000 && m_held.test(c); }

private:
    std::bitset<0x10000> m_held;
};

const HeldCharacters &held()
{
    static const HeldCharacters characters;
    return characters;
}

} // namespace

bool cp932_holds(char32_t c)
{
    return c < 0x80 || held().holds(c);
}

char16_t cp932_look_alike(char32_t c)
{
    const auto it = std::lower_bound(LOOK_ALIKES.begin(), LOOK_ALIKES.end(), c,
                                     [](const Cp932LookAlike &e, char32_t v) { return e.from < v; });
    return it != LOOK_ALIKES.end() && it->from == c ? it->to : 0;
}

const std::vector<Cp932LookAlike> &cp932_look_alikes()
{
    return LOOK_ALIKES;
}

bool cp932_fits(QStringView text)
{
    const HeldCharacters &h = held();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && !h.holds(u))
            return false;
    }
    return true;
}

QString cp932_fit(QStringView text, std::vector<Cp932Change> *changes)
{
    if (cp932_fits(text))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u < 0x80 || held().holds(u)) {
            out += c;
            continue;
        }
        // A character outside the basic plane (a surrogate pair) is one character and one "?".
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QString from = pair ? text.mid(i, 2).toString() : QString(c);
        if (pair)
            ++i;
        const char16_t alike = pair ? 0 : cp932_look_alike(u);
        const QString to = alike ? QString(QChar(alike)) : QStringLiteral("?");
        out += to;
        if (changes)
            changes->push_back({from, to});
    }
    return out;
}

} // namespace orvane
