// Pieces shared by the preview dialog's source files: the texts of its line form and its boxes.
#pragma once

#include <QLatin1Char>
#include <QString>

namespace orvane::quote_preview_parts {

inline const QString ADD_TEXT = QStringLiteral("この項目を追加");
inline const QString UPDATE_TEXT = QStringLiteral("この項目を更新");
inline const QString DEFAULT_UNIT = QStringLiteral("件");
inline const QString NAME_MISSING_TITLE = QStringLiteral("入力エラー");
inline const QString NAME_MISSING_TEXT = QStringLiteral("名称を入力してください。");
inline const QString NO_LINES_TITLE = QStringLiteral("保存エラー");
inline const QString NO_LINES_TEXT = QStringLiteral("見積明細が1件もありません。");
inline const QString ADJUST_TITLE = QStringLiteral("合計の調整");
inline constexpr int MAX_QUANTITY = 100000;

inline QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace orvane::quote_preview_parts
