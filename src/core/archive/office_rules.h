// The written internal rule (事務処理規程) against unjustified correction and deletion of electronic
// transaction data, in our own words, filled with the company's name, the person responsible and the
// date, for the user to print and sign. It names this application's archive and its check as the way
// the rule is carried out.
#pragma once

#include <QDate>
#include <QString>

namespace orvane {

struct OfficeRulesInput
{
    QString company_name;
    QString representative_name;
    QDate date;
    bool corporation = true; // false: the wording for a sole proprietor
};

inline const QString OFFICE_RULES_TITLE =
    QStringLiteral("電子取引データの訂正及び削除の防止に関する事務処理規程");

// The rule as plain text (line breaks, articles numbered).
QString office_rules_text(const OfficeRulesInput &input);
// The same as a document page (Qt's rich-text subset, for the PDF writer).
QString office_rules_html(const OfficeRulesInput &input);

// Whether a company name reads as a corporation (株式会社, 合同会社, ㈱, …).
bool looks_like_corporation(const QString &company_name);

// The settings' two lines about the archive.
QString archive_settings_explanation();

} // namespace orvane
