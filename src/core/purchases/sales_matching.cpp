#include "purchases/sales_matching.h"

#include "db/database.h"

#include <QDate>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lc_matching, "sales_matching", QtWarningMsg)

constexpr std::int64_t US_PER_SECOND = 1000000;
constexpr std::int64_t US_PER_DAY = 86400 * US_PER_SECOND;

// NFKC, then full Unicode lower case, both through ICU.
icu::UnicodeString fold(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfkc = icu::Normalizer2::getNFKCInstance(status);
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(text.utf16()),
                                    static_cast<int32_t>(text.size()));
    icu::UnicodeString folded = U_SUCCESS(status) ? nfkc->normalize(source, status) : source;
    if (U_FAILURE(status))
        folded = source;
    folded.toLower(icu::Locale::getRoot());
    return folded;
}

QString to_qstring(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

QString lower(const QString &text)
{
    icu::UnicodeString s(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    s.toLower(icu::Locale::getRoot());
    return to_qstring(s);
}

bool letter_or_digit(UChar32 c)
{
    switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

std::vector<std::uint64_t> bigrams_of_folded(const icu::UnicodeString &folded)
{
    std::vector<UChar32> kept;
    for (int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        if (letter_or_digit(c))
            kept.push_back(c);
        i += U16_LENGTH(c);
    }
    std::vector<std::uint64_t> out;
    if (kept.size() == 1) {
        // A lone character: a key with an empty first half, which no pair can have.
        out.push_back(static_cast<std::uint64_t>(kept.front()));
        return out;
    }
    for (std::size_t i = 1; i < kept.size(); ++i)
        out.push_back((static_cast<std::uint64_t>(kept[i - 1]) << 32) | static_cast<std::uint32_t>(kept[i]));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QStringList tokens_of_folded(const QString &folded)
{
    static const QRegularExpression digit_space_letter(QStringLiteral("(\\d)\\s+(?=[a-z])"),
                                                       QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression token(QStringLiteral("[a-z]*\\d+(?:\\.\\d+)?[a-z\\d]*(?:") +
                                              SPEC_UNIT_WORDS.join(QLatin1Char('|')) + QStringLiteral(")?"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString text = folded;
    text.replace(digit_space_letter, QStringLiteral("\\1"));
    QStringList out;
    QRegularExpressionMatchIterator it = token.globalMatch(text);
    while (it.hasNext())
        out.append(it.next().captured(0));
    out.sort();
    out.removeDuplicates();
    return out;
}

// --- ISO-8601 reading --------------------------------------------------------------------------------

bool ascii_digits(const QString &s, qsizetype pos, int count, int &value)
{
    if (pos + count > s.size())
        return false;
    value = 0;
    for (int k = 0; k < count; ++k) {
        const char16_t c = s[pos + k].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// Calendar date YYYY-MM-DD or YYYYMMDD at the start; returns the day number and where it ends.
bool read_date(const QString &s, std::int64_t &day, qsizetype &pos)
{
    int y = 0, m = 0, d = 0;
    if (!ascii_digits(s, 0, 4, y))
        return false;
    if (s.size() > 4 && s[4] == u'-') {
        if (s.size() < 10 || s[7] != u'-' || !ascii_digits(s, 5, 2, m) || !ascii_digits(s, 8, 2, d))
            return false;
        pos = 10;
    } else {
        if (!ascii_digits(s, 4, 2, m) || !ascii_digits(s, 6, 2, d))
            return false;
        pos = 8;
    }
    const QDate date(y, m, d);
    if (y < 1 || !date.isValid())
        return false;
    day = date.toJulianDay();
    return true;
}

// HH[:MM[:SS[.f]]] or HH[MM[SS[.f]]]: microseconds into the day.
bool read_time(const QString &s, qsizetype &pos, std::int64_t &us)
{
    int h = 0, mi = 0, sec = 0;
    if (!ascii_digits(s, pos, 2, h) || h > 23)
        return false;
    pos += 2;
    const bool extended = pos < s.size() && s[pos] == u':';
    auto next = [&](int &field, int max) {
        qsizetype p = pos;
        if (extended) {
            if (p >= s.size() || s[p] != u':')
                return false;
            ++p;
        }
        if (!ascii_digits(s, p, 2, field) || field > max)
            return false;
        pos = p + 2;
        return true;
    };
    std::int64_t fraction = 0;
    if (next(mi, 59) && next(sec, 59) && pos < s.size() && (s[pos] == u'.' || s[pos] == u',')) {
        qsizetype p = pos + 1;
        std::int64_t scale = 100000;
        const qsizetype start = p;
        while (p < s.size() && s[p] >= u'0' && s[p] <= u'9') {
            fraction += scale * (s[p].unicode() - u'0');
            scale /= 10;
            ++p;
        }
        if (p == start)
            return false;
        pos = p;
    } else if (extended && pos < s.size() && s[pos] == u':') {
        return false;
    }
    us = ((static_cast<std::int64_t>(h) * 60 + mi) * 60 + sec) * US_PER_SECOND + fraction;
    return true;
}

// Z or ±HH[[:]MM[[:]SS]] to the end of the text.
bool read_offset(const QString &s, qsizetype pos, std::optional<int> &offset)
{
    if (pos == s.size())
        return true;
    if ((s[pos] == u'Z' || s[pos] == u'z') && pos + 1 == s.size()) {
        offset = 0;
        return true;
    }
    if (s[pos] != u'+' && s[pos] != u'-')
        return false;
    const int sign = s[pos] == u'-' ? -1 : 1;
    ++pos;
    int h = 0, m = 0, sec = 0;
    if (!ascii_digits(s, pos, 2, h) || h > 23)
        return false;
    pos += 2;
    const bool extended = pos < s.size() && s[pos] == u':';
    for (int *field : {&m, &sec}) {
        if (pos == s.size())
            break;
        if (extended) {
            if (s[pos] != u':')
                return false;
            ++pos;
        }
        if (!ascii_digits(s, pos, 2, *field) || *field > 59)
            return false;
        pos += 2;
    }
    if (pos != s.size())
        return false;
    offset = sign * ((h * 60 + m) * 60 + sec);
    return true;
}

std::optional<MatchDate> parse_iso(const QString &s)
{
    std::int64_t day = 0;
    qsizetype pos = 0;
    if (!read_date(s, day, pos))
        return std::nullopt;
    MatchDate out;
    out.wall_us = day * US_PER_DAY;
    if (pos == s.size())
        return out;
    const QChar sep = s[pos];
    if (sep != u'T' && sep != u't' && sep != u' ')
        return std::nullopt;
    ++pos;
    std::int64_t time_us = 0;
    if (!read_time(s, pos, time_us) || !read_offset(s, pos, out.offset_s))
        return std::nullopt;
    out.wall_us += time_us;
    return out;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The timeline a date is compared on against the other side.
std::int64_t instant_us(const MatchDate &d)
{
    return d.wall_us - static_cast<std::int64_t>(*d.offset_s) * US_PER_SECOND;
}

// --- Features computed once per line and purchase -----------------------------------------------------

struct NameFeatures
{
    std::vector<std::uint64_t> bigrams;
    QStringList tokens;
};

NameFeatures name_features(const QString &name)
{
    const icu::UnicodeString folded = fold(name);
    return {bigrams_of_folded(folded), tokens_of_folded(to_qstring(folded))};
}

struct Side
{
    QString domain;
    std::optional<MatchDate> date;
    double amount = 0;
    const QString *name = nullptr;             // the record's, which outlives the run's sides
    mutable std::optional<NameFeatures> names; // only the confident test needs them

    const NameFeatures &name_features_cached() const
    {
        if (!names)
            names = name_features(*name);
        return *names;
    }
};

Side line_side(const MatchingLine &line)
{
    Side s;
    s.domain = domain_of(line.source_url);
    s.date = parse_match_date(line.issued_at.value_or(QString()));
    s.amount = line.unit_price * static_cast<double>(line.quantity);
    s.name = &line.product_name;
    return s;
}

Side purchase_side(const MatchingPurchase &p)
{
    Side s;
    s.domain = domain_of(p.supplier_address);
    s.date = parse_match_date(p.purchase_date);
    s.amount = p.total_price;
    s.name = &p.item_name;
    return s;
}

MatchingLine matching_line(const SalesLine &l)
{
    return {l.item_id,  l.quote_id,   l.issued_at,    l.source_url,   l.unit_price,
            l.quantity, l.sale_price, l.product_name, l.customer_name};
}

MatchingPurchase matching_purchase(const Purchase &p)
{
    return {p.id, p.purchase_date, p.supplier_address, p.total_price, p.item_name};
}

bool candidate(const Side &line, const Side &purchase)
{
    if (!line.date || !purchase.date)
        return false;
    if (std::llabs(day_difference(*line.date, *purchase.date)) > DATE_TOLERANCE_DAYS)
        return false;
    if (line.domain.isEmpty() || purchase.domain.isEmpty() || line.domain != purchase.domain)
        return false;
    const double tolerance =
        std::max(AMOUNT_TOLERANCE_MIN_YEN, std::fabs(purchase.amount) * AMOUNT_TOLERANCE_RATIO);
    return std::fabs(line.amount - purchase.amount) <= tolerance;
}

bool confident(const Side &line, const Side &purchase)
{
    if (!line.date || !purchase.date)
        return false;
    if (std::llabs(day_difference(*line.date, *purchase.date)) > DATE_CONFIDENT_DAYS)
        return false;
    const double tolerance =
        std::max(AMOUNT_CONFIDENT_MIN_YEN, std::fabs(purchase.amount) * AMOUNT_CONFIDENT_RATIO);
    if (std::fabs(line.amount - purchase.amount) > tolerance)
        return false;
    const NameFeatures &a = line.name_features_cached();
    const NameFeatures &b = purchase.name_features_cached();
    return bigram_similarity(a.bigrams, b.bigrams) >= NAME_CONFIDENT_MIN && a.tokens == b.tokens;
}

// The purchases of one domain, sorted by the keys a line's date is compared with.
struct DomainIndex
{
    using Entry = std::pair<std::int64_t, int>; // key, purchase index
    std::vector<Entry> by_wall;                 // every purchase, wall-clock time
    std::vector<Entry> with_offset_by_instant;
    std::vector<Entry> without_offset_by_wall;
};

// Appends the purchases whose key lies within eight days either side (wider than the rule, which
// the exact test then applies).
void scan(const std::vector<DomainIndex::Entry> &entries, std::int64_t key, std::vector<int> &out)
{
    const auto from =
        std::lower_bound(entries.begin(), entries.end(),
                         DomainIndex::Entry{key - 8 * US_PER_DAY, std::numeric_limits<int>::min()});
    for (auto it = from; it != entries.end() && it->first <= key + 8 * US_PER_DAY; ++it)
        out.push_back(it->second);
}

bool has_prefix(const QString &text, qsizetype at, std::u16string_view prefix)
{
    return text.size() - at >= static_cast<qsizetype>(prefix.size()) &&
           std::equal(prefix.begin(), prefix.end(), text.utf16() + at);
}

// What the general rule below gives for the two forms nearly every line and purchase has, an
// http(s) address or a mail address in printable ASCII, without its copies and ICU's lower case
// (a run reads every invoiced line). Nothing for any other text, which takes the general rule.
std::optional<QString> ascii_domain(const QString &text)
{
    qsizetype host = 0;
    if (has_prefix(text, 0, u"https://"))
        host = 8;
    else if (has_prefix(text, 0, u"http://"))
        host = 7;
    qsizetype from = host;
    qsizetype end = text.size();
    qsizetype at = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c <= 0x20 || c >= 0x7f)
            return std::nullopt; // blanks (trimmed, or removed inside), non-ASCII (ICU's lower case)
        if (host > 0 && i >= host && end == text.size() && (c == u'/' || c == u'?' || c == u'#'))
            end = i;
        if (c == u'@')
            at = i;
    }
    if (host == 0) {
        if (at < 0 || text.contains(QLatin1String("://")))
            return std::nullopt;
        from = at + 1;
    } else if (end == host) {
        return std::nullopt; // no host: the whole text stands for it
    }
    const auto lower_at = [&](qsizetype i) {
        const char16_t c = text[i].unicode();
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
    };
    if (end - from >= 4 && lower_at(from) == u'w' && lower_at(from + 1) == u'w' &&
        lower_at(from + 2) == u'w' && lower_at(from + 3) == u'.')
        from += 4;
    QString domain(end - from, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(domain.data());
    for (qsizetype i = from; i < end; ++i)
        *out++ = lower_at(i);
    return domain;
}

} // namespace

QString domain_of(const QString &text)
{
    if (std::optional<QString> quick = ascii_domain(text))
        return *quick;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QString domain;
    if (t.contains(QLatin1Char('@')) && !t.contains(QStringLiteral("://"))) {
        domain = t.mid(t.lastIndexOf(QLatin1Char('@')) + 1);
    } else {
        // The network location as a URL splitter reads it: after an optional scheme, "//" up to the
        // first "/", "?" or "#".
        QString rest = t;
        rest.remove(QLatin1Char('\t')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon > 0 && rest[0].isLetter() && rest[0].unicode() < 128) {
            bool scheme = true;
            for (qsizetype i = 0; i < colon && scheme; ++i) {
                const char16_t c = rest[i].unicode();
                scheme = c < 128 && (QChar::isLetterOrNumber(c) || c == u'+' || c == u'-' || c == u'.');
            }
            if (scheme)
                rest = rest.mid(colon + 1);
        }
        if (rest.startsWith(QStringLiteral("//"))) {
            qsizetype end = rest.size();
            for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
                const qsizetype at = rest.indexOf(c, 2);
                if (at >= 0)
                    end = std::min(end, at);
            }
            domain = rest.mid(2, end - 2);
        }
        if (domain.isEmpty())
            domain = t;
    }
    domain = lower(domain);
    if (domain.startsWith(QStringLiteral("www.")))
        domain.remove(0, 4);
    return domain;
}

std::optional<MatchDate> parse_match_date(const QString &value)
{
    if (value.isEmpty())
        return std::nullopt;
    if (std::optional<MatchDate> iso = parse_iso(value))
        return iso;
    // The first ten characters as a plain date (a date-time in some other form).
    const QString head = value.left(10);
    std::int64_t day = 0;
    qsizetype pos = 0;
    if (head.size() == 10 && head[4] == u'-' && read_date(head, day, pos))
        return MatchDate{day * US_PER_DAY, std::nullopt};
    return std::nullopt;
}

std::int64_t day_difference(const MatchDate &issue, const MatchDate &purchase)
{
    const std::int64_t diff = issue.offset_s && purchase.offset_s ? instant_us(issue) - instant_us(purchase)
                                                                  : issue.wall_us - purchase.wall_us;
    return floor_div(diff, US_PER_DAY);
}

std::vector<std::uint64_t> name_bigrams(const QString &name)
{
    return bigrams_of_folded(fold(name));
}

double bigram_similarity(const std::vector<std::uint64_t> &a, const std::vector<std::uint64_t> &b)
{
    if (a.empty() || b.empty())
        return 0;
    std::size_t shared = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j)
            ++i;
        else if (*j < *i)
            ++j;
        else {
            ++shared;
            ++i;
            ++j;
        }
    }
    return static_cast<double>(shared) / static_cast<double>(std::min(a.size(), b.size()));
}

double name_similarity(const QString &a, const QString &b)
{
    return bigram_similarity(name_bigrams(a), name_bigrams(b));
}

QStringList spec_tokens(const QString &name)
{
    return tokens_of_folded(to_qstring(fold(name)));
}

bool spec_conflict(const QString &a, const QString &b)
{
    return spec_tokens(a) != spec_tokens(b);
}

bool is_match_candidate(const SalesLine &line, const Purchase &purchase)
{
    const MatchingLine l = matching_line(line);
    const MatchingPurchase p = matching_purchase(purchase);
    return candidate(line_side(l), purchase_side(p));
}

bool is_confident_match(const SalesLine &line, const Purchase &purchase)
{
    const MatchingLine l = matching_line(line);
    const MatchingPurchase p = matching_purchase(purchase);
    return confident(line_side(l), purchase_side(p));
}

MatchPlan plan_matches(const std::vector<SalesLine> &lines, const QSet<std::int64_t> &matched_item_ids,
                       const std::vector<Purchase> &purchases)
{
    std::vector<MatchingLine> taking;
    for (const SalesLine &l : lines)
        if (!matched_item_ids.contains(l.item_id) && !l.source_url.isEmpty())
            taking.push_back(matching_line(l));
    std::vector<MatchingPurchase> unmatched;
    unmatched.reserve(purchases.size());
    for (const Purchase &p : purchases)
        unmatched.push_back(matching_purchase(p));
    return plan_matches(taking, unmatched);
}

MatchPlan plan_matches(const std::vector<MatchingLine> &lines, const std::vector<MatchingPurchase> &purchases)
{
    std::vector<Side> buy;
    buy.reserve(purchases.size());
    QHash<QString, DomainIndex> index;
    for (std::size_t k = 0; k < purchases.size(); ++k) {
        buy.push_back(purchase_side(purchases[k]));
        const Side &s = buy.back();
        if (s.domain.isEmpty() || !s.date)
            continue; // can never pass the candidate test
        DomainIndex &d = index[s.domain];
        const int at = static_cast<int>(k);
        d.by_wall.emplace_back(s.date->wall_us, at);
        if (s.date->offset_s)
            d.with_offset_by_instant.emplace_back(instant_us(*s.date), at);
        else
            d.without_offset_by_wall.emplace_back(s.date->wall_us, at);
    }
    for (DomainIndex &d : index) {
        std::sort(d.by_wall.begin(), d.by_wall.end());
        std::sort(d.with_offset_by_instant.begin(), d.with_offset_by_instant.end());
        std::sort(d.without_offset_by_wall.begin(), d.without_offset_by_wall.end());
    }

    // The lines with at least one candidate, their candidates in purchase order; every candidate
    // pair counts once for its purchase (the competition count). A line without any decides nothing.
    struct Taking
    {
        std::size_t line;
        Side side;
        std::vector<int> candidates;
    };
    std::vector<Taking> taking;
    std::vector<int> competition(purchases.size(), 0);
    std::vector<int> near;
    std::vector<int> found_here;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const MatchingLine &line = lines[l];
        if (line.source_url.isEmpty())
            continue;
        Side side = line_side(line);
        if (!side.date || side.domain.isEmpty())
            continue;
        const auto found = index.constFind(side.domain);
        if (found == index.constEnd())
            continue;
        near.clear();
        // With an offset on both sides the instants count, otherwise the wall-clock times.
        if (side.date->offset_s) {
            scan(found->with_offset_by_instant, instant_us(*side.date), near);
            scan(found->without_offset_by_wall, side.date->wall_us, near);
        } else {
            scan(found->by_wall, side.date->wall_us, near);
        }
        std::sort(near.begin(), near.end());
        found_here.clear();
        for (const int k : near) {
            if (candidate(side, buy[static_cast<std::size_t>(k)])) {
                found_here.push_back(k);
                ++competition[static_cast<std::size_t>(k)];
            }
        }
        if (!found_here.empty())
            taking.push_back({l, std::move(side), found_here});
    }

    MatchPlan plan;
    std::vector<bool> fixed(purchases.size(), false);
    std::vector<int> collected;
    for (const Taking &t : taking) {
        collected.clear();
        for (const int k : t.candidates)
            if (!fixed[static_cast<std::size_t>(k)])
                collected.push_back(k);
        if (collected.empty())
            continue;
        const MatchingLine &line = lines[t.line];
        const double sales_amount = line.sale_price * static_cast<double>(line.quantity);
        const QString invoice_date = line.issued_at.value_or(QString());
        const std::size_t only = static_cast<std::size_t>(collected.front());
        if (collected.size() == 1 && competition[only] <= 1 && confident(t.side, buy[only])) {
            plan.fixes.push_back({purchases[only].id, line.item_id, line.quote_id, line.product_name,
                                  line.customer_name, sales_amount, invoice_date});
            fixed[only] = true;
            ++plan.result.matched;
            continue;
        }
        for (const int k : collected) {
            MatchCandidate c;
            c.mirror_id = purchases[static_cast<std::size_t>(k)].id;
            c.item_id = line.item_id;
            c.quote_id = line.quote_id;
            c.product_name = line.product_name;
            c.customer_name = line.customer_name;
            c.sales_amount = sales_amount;
            c.invoice_date = invoice_date;
            plan.candidates.push_back(std::move(c));
        }
        ++plan.result.pending;
    }
    return plan;
}

MatchResult match_sales()
{
    SQLite::Database db = get_connection();
    // Every row the run writes refers only to lines and purchases it has just read under the write
    // lock (taken at the start), and it deletes only candidate rows, which nothing refers to: the
    // foreign-key checks can find nothing here, yet they were half the cost of the candidate rows.
    // Outside a transaction, so that the setting takes; the connection ends with the run.
    db.exec("PRAGMA foreign_keys = OFF");
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    clear_all_purchase_match_candidates(db);
    MatchResult result;
    {
        const std::vector<MatchingLine> lines = list_unmatched_lines_for_matching(db);
        const std::vector<MatchingPurchase> purchases = list_unmatched_purchases_for_matching(db);
        const MatchPlan plan = plan_matches(lines, purchases);
        set_purchase_mirror_matches(db, plan.fixes);
        add_purchase_match_candidates(db, plan.candidates);
        result = plan.result;
    }
    tx.commit();
    qCInfo(lc_matching).noquote()
        << QStringLiteral("売上・仕入れ突合: %1件マッチ・%2件要確認").arg(result.matched).arg(result.pending);
    return result;
}

} // namespace orvane
