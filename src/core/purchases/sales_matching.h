// The sales matching: pairs invoiced sales lines with unmatched purchases by date, shop domain and
// amount; a confident single pair is fixed, every doubtful one becomes candidate rows for the user.
#pragma once

#include "db/purchases.h"
#include "db/records.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

inline constexpr int DATE_TOLERANCE_DAYS = 7;
inline constexpr double AMOUNT_TOLERANCE_MIN_YEN = 500;
inline constexpr double AMOUNT_TOLERANCE_RATIO = 0.1;
inline constexpr int DATE_CONFIDENT_DAYS = 2;
inline constexpr double AMOUNT_CONFIDENT_MIN_YEN = 150;
inline constexpr double AMOUNT_CONFIDENT_RATIO = 0.03;
inline constexpr double NAME_CONFIDENT_MIN = 0.4;

// The unit words that may close a spec token (capacity, model, count), tried in this order.
inline const QStringList SPEC_UNIT_WORDS = {
    QStringLiteral("インチ"),   QStringLiteral("個"),       QStringLiteral("本"),
    QStringLiteral("枚"),       QStringLiteral("台"),       QStringLiteral("袋"),
    QStringLiteral("箱"),       QStringLiteral("巻"),       QStringLiteral("セット"),
    QStringLiteral("パック"),   QStringLiteral("リットル"), QStringLiteral("キロ"),
    QStringLiteral("グラム"),   QStringLiteral("ミリ"),     QStringLiteral("センチ"),
    QStringLiteral("メートル"), QStringLiteral("畳"),       QStringLiteral("型"),
    QStringLiteral("番"),
};

// What one run did: lines fixed automatically, lines that received candidate rows.
struct MatchResult
{
    int matched = 0;
    int pending = 0;
};

// The shop domain of a product-page address or a mail address: lower case, one leading "www."
// removed; empty for empty text.
QString domain_of(const QString &text);

// A point in time as written in a date value. wall_us: the written date and time (microseconds on a
// day count, no zone applied); offset_s: the UTC offset when one was written.
struct MatchDate
{
    std::int64_t wall_us = 0;
    std::optional<int> offset_s;

    friend bool operator==(const MatchDate &, const MatchDate &) = default;
};

// An ISO-8601 date or date-time; else the first 10 characters as YYYY-MM-DD; else nothing.
std::optional<MatchDate> parse_match_date(const QString &value);

// Whole days of (issue − purchase), rounded towards minus infinity. Two values with an offset are
// compared as instants; when only one side has an offset it is dropped and the wall-clock times
// are compared.
std::int64_t day_difference(const MatchDate &issue, const MatchDate &purchase);

// The neighbouring-character pairs of a name after NFKC, lower case and dropping everything but
// letters and digits; a single remaining character is kept on its own. Sorted, unique.
std::vector<std::uint64_t> name_bigrams(const QString &name);
// Shared bigrams over the smaller set; 0 when either set is empty.
double name_similarity(const QString &a, const QString &b);
double bigram_similarity(const std::vector<std::uint64_t> &a, const std::vector<std::uint64_t> &b);

// Spec tokens (1tb, t7shield, 2個, 5m, cat6) of a name, sorted and unique.
QStringList spec_tokens(const QString &name);
// True when the two token sets differ (also when only one name has tokens).
bool spec_conflict(const QString &a, const QString &b);

// The rules for one pair of invoiced line and purchase, on the raw records.
bool is_match_candidate(const SalesLine &line, const Purchase &purchase);
// The confident test; meant for a pair that already passed the candidate test.
bool is_confident_match(const SalesLine &line, const Purchase &purchase);

// What a run writes, in order: the fixes and the candidate rows, with the counts.
struct MatchPlan
{
    std::vector<MatchFix> fixes;
    std::vector<MatchCandidate> candidates;
    MatchResult result;
};

// The decisions of a run over the given inputs (lines in sales order, purchases newest first), with
// purchases indexed by domain and date so that each line meets only the purchases near its date.
// The lines are the taking-part ones: not matched yet (lines without a product page are skipped).
MatchPlan plan_matches(const std::vector<MatchingLine> &lines,
                       const std::vector<MatchingPurchase> &purchases);
// The same over whole records, leaving out the lines already matched.
MatchPlan plan_matches(const std::vector<SalesLine> &lines, const QSet<std::int64_t> &matched_item_ids,
                       const std::vector<Purchase> &purchases);

// One run: candidates rebuilt, confident single pairs fixed, in one transaction.
MatchResult match_sales();

} // namespace orvane
