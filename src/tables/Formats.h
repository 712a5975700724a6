#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace gridwain {

// What a number format shows a value as.
enum class FormatType { none, string, boolean, float_, percentage, date, time };

// "string", "boolean", "float", "percentage", "date", "time"; "" for none.
std::string_view formatTypeName(FormatType type);

// Built-in number formats: id to code, in the stored form (lower case, no backslashes).
inline constexpr std::array<std::pair<long, std::string_view>, 28> STANDARD_FORMATS = {{
    {0, "general"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00e+00"},
    {12, "# ?/?"},
    {13,
     "# ?"
     "?/??"},  // split so that "??/" is not read as a trigraph
    {14, "mm-dd-yy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm am/pm"},
    {19, "h:mm:ss am/pm"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yy h:mm"},
    {37, "#,##0 ;(#,##0)"},
    {38, "#,##0 ;[red](#,##0)"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[red](#,##0.00)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0e+0"},
    {49, "@"},
}};

// Known format codes and the type of value they show.
inline constexpr std::array<std::pair<std::string_view, FormatType>, 43> FORMATS = {{
    {"general", FormatType::float_},
    {"0", FormatType::float_},
    {"0.00", FormatType::float_},
    {"#,##0", FormatType::float_},
    {"#,##0.00", FormatType::float_},
    {"0%", FormatType::percentage},
    {"0.00%", FormatType::percentage},
    {"0.00e+00", FormatType::float_},
    {"mm-dd-yy", FormatType::date},
    {"d-mmm-yy", FormatType::date},
    {"d-mmm", FormatType::date},
    {"mmm-yy", FormatType::date},
    {"h:mm am/pm", FormatType::date},
    {"h:mm:ss am/pm", FormatType::date},
    {"h:mm", FormatType::time},
    {"h:mm:ss", FormatType::time},
    {"m/d/yy h:mm", FormatType::date},
    {"#,##0 ;(#,##0)", FormatType::float_},
    {"#,##0 ;[red](#,##0)", FormatType::float_},
    {"#,##0.00;(#,##0.00)", FormatType::float_},
    {"#,##0.00;[red](#,##0.00)", FormatType::float_},
    {"mm:ss", FormatType::time},
    {"[h]:mm:ss", FormatType::time},
    {"mmss.0", FormatType::time},
    {"##0.0e+0", FormatType::float_},
    {"@", FormatType::float_},
    {"dd/mm/yy", FormatType::date},
    {"hh:mm:ss", FormatType::time},
    {"dd/mm/yyyy hh:mm:ss", FormatType::date},
    {"yy-mm-dd", FormatType::date},
    {"d-mmm-yyyy", FormatType::date},
    {"m/d/yy", FormatType::date},
    {"m/d/yyyy", FormatType::date},
    {"dd-mmm-yyyy", FormatType::date},
    {"dd/mm/yyyy", FormatType::date},
    {"mm/dd/yy h:mm am/pm", FormatType::date},
    {"mm/dd/yy hh:mm", FormatType::date},
    {"mm/dd/yyyy h:mm am/pm", FormatType::date},
    {"mm/dd/yyyy hh:mm:ss", FormatType::date},
    {"yyyy-mm-dd hh:mm:ss", FormatType::date},
    {"#,##0;(#,##0)", FormatType::float_},
    {R"(_(* #,##0_);_(* (#,##0);_(* "-"??_);_(@_))", FormatType::float_},
    {R"(_(* #,##0.00_);_(* (#,##0.00);_(* "-"??_);_(@_))", FormatType::float_},
}};

// The built-in code of a format id, if it has one.
std::optional<std::string_view> standardFormat(long id);

// The type FORMATS gives a code; none when the code has no row.
FormatType formatTypeOf(std::string_view code);

// Whether a code shows dates or times by its letters: before its first line feed it holds
// one of h, s, m, d, y, Y, and no "[" followed later by one of d, m, h, y, s and later still
// by "]" (colour and condition sections such as [red] hold letters that are no date parts).
// One pass over the code, however long.
bool isDateOrTimeCode(std::string_view code);

// Start and end of the first locale tag of a code: "[$-", then the longest run of
// characters from "A" to "z" and digits that a "]" ends (the run gives back characters
// until one does), then that "]". Absent when the code has none. One pass over the code.
std::optional<std::pair<std::size_t, std::size_t>> localeTagSpan(std::string_view code);

}  // namespace gridwain
