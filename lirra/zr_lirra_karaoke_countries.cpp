/*
 * Holds fixed tables of countries, United States states and territories, and Canadian provinces,
 * each row a two-letter code and a display name. For each table, the public functions give its row
 * count, a row's code or name, or the row that matches a given text. One template does every
 * lookup. It compares the text exactly and case-sensitively against the code and then the name of
 * each row in table order, so "CA" finds California but "ca" finds nothing. The indices these
 * functions return and accept are positions in the tables, so inserting, removing or reordering
 * rows changes which row an index stored elsewhere refers to.
 */
#include "lirra/zr_lirra_karaoke_countries.h"

#include <iterator>
#include <string>

namespace {

// One table row. Both pointers refer to string literals with static lifetime, so a row can be
// handed out without copying.
struct CodeAndName {
  const char* code;
  const char* name;
};

// Not strictly alphabetical: for example, Ivory Coast follows Costa Rica and Korea, South follows
// South Georgia. An index from getLK_Countries_index_by_code_or_name is this table's position, not
// a sorted rank. "UK" is the code for United Kingdom, and lookups match only that text.
const CodeAndName LK_COUNTRIES[] = {
    {"AF", "Afghanistan"},
    {"AL", "Albania"},
    {"DZ", "Algeria"},
    {"AS", "American Samoa"},
    {"AD", "Andorra"},
    {"AO", "Angola"},
    {"AI", "Anguilla"},
    {"AQ", "Antarctica"},
    {"AG", "Antigua and Barbuda"},
    {"AR", "Argentina"},
    {"AM", "Armenia"},
    {"AW", "Aruba"},
    {"AU", "Australia"},
    {"AT", "Austria"},
    {"AZ", "Azerbaijan"},
    {"AP", "Azores"},
    {"BS", "Bahamas"},
    {"BH", "Bahrain"},
    {"BD", "Bangladesh"},
    {"BB", "Barbados"},
    {"BY", "Belarus"},
    {"BE", "Belgium"},
    {"BZ", "Belize"},
    {"BJ", "Benin"},
    {"BM", "Bermuda"},
    {"BT", "Bhutan"},
    {"BO", "Bolivia"},
    {"BA", "Bosnia Herzegovina"},
    {"BW", "Botswana"},
    {"BV", "Bouvet Island"},
    {"BR", "Brazil"},
    {"IO", "British Indian Ocean Territory"},
    {"VG", "British Virgin Islands"},
    {"BN", "Brunei Darussalam"},
    {"BG", "Bulgaria"},
    {"BF", "Burkina Faso"},
    {"BI", "Burundi"},
    {"KH", "Cambodia"},
    {"CM", "Cameroon"},
    {"CA", "Canada"},
    {"CV", "Cape Verde"},
    {"KY", "Cayman Islands"},
    {"CF", "Central African Republic"},
    {"TD", "Chad"},
    {"CL", "Chile"},
    {"CN", "China"},
    {"CX", "Christmas Island"},
    {"CC", "Cocos (Keeling) Islands"},
    {"CO", "Colombia"},
    {"KM", "Comoros"},
    {"CG", "Congo"},
    {"CK", "Cook Islands"},
    {"XE", "Corsica"},
    {"CR", "Costa Rica"},
    {"CI", "Ivory Coast"},
    {"HR", "Croatia"},
    {"CU", "Cuba"},
    {"CY", "Cyprus"},
    {"CZ", "Czech Republic"},
    {"DK", "Denmark"},
    {"DJ", "Djibouti"},
    {"DM", "Dominica"},
    {"DO", "Dominican Republic"},
    {"TP", "East Timor"},
    {"EC", "Ecuador"},
    {"EG", "Egypt"},
    {"SV", "El Salvador"},
    {"GQ", "Equatorial Guinea"},
    {"ER", "Eritrea"},
    {"EE", "Estonia"},
    {"ET", "Ethiopia"},
    {"FK", "Falkland Islands (Malvinas)"},
    {"FO", "Faroe Islands"},
    {"FJ", "Fiji"},
    {"FI", "Finland"},
    {"FR", "France"},
    {"FX", "France, Metropolitan"},
    {"GF", "French Guiana"},
    {"PF", "French Polynesia"},
    {"TA", "Tahiti"},
    {"TF", "French Southern Territories"},
    {"GA", "Gabon"},
    {"GM", "Gambia"},
    {"GE", "Georgia"},
    {"DE", "Germany"},
    {"GH", "Ghana"},
    {"GI", "Gibraltar"},
    {"GR", "Greece"},
    {"GL", "Greenland"},
    {"GD", "Grenada"},
    {"GP", "Guadeloupe"},
    {"GU", "Guam"},
    {"GT", "Guatemala"},
    {"GN", "Guinea"},
    {"GW", "Guinea-Bissau"},
    {"GY", "Guyana"},
    {"HT", "Haiti"},
    {"HM", "Heard And McDonald"},
    {"VA", "Holy See (Vatican City State)"},
    {"HN", "Honduras"},
    {"HK", "Hong Kong"},
    {"HU", "Hungary"},
    {"IS", "Iceland"},
    {"IN", "India"},
    {"ID", "Indonesia"},
    {"IR", "Iran"},
    {"IQ", "Iraq"},
    {"IE", "Ireland"},
    {"EI", "Ireland (Eire)"},
    {"IL", "Israel"},
    {"IT", "Italy"},
    {"JM", "Jamaica"},
    {"JO", "Jordan"},
    {"KZ", "Kazakhstan"},
    {"KE", "Kenya"},
    {"KI", "Kiribati"},
    {"KP", "Korea, North"},
    {"KW", "Kuwait"},
    {"KG", "Kyrgyzstan"},
    {"LA", "Laos"},
    {"LV", "Latvia"},
    {"LB", "Lebanon"},
    {"LS", "Lesotho"},
    {"LR", "Liberia"},
    {"LY", "Libya"},
    {"LI", "Liechtenstein"},
    {"LT", "Lithuania"},
    {"LU", "Luxembourg"},
    {"MO", "Macao"},
    {"MK", "Macedonia"},
    {"MG", "Madagascar"},
    {"ME", "Montenegro"},
    {"MW", "Malawi"},
    {"MY", "Malaysia"},
    {"MV", "Maldives"},
    {"ML", "Mali"},
    {"MT", "Malta"},
    {"MH", "Marshall Islands"},
    {"MQ", "Martinique"},
    {"MR", "Mauritania"},
    {"MU", "Mauritius"},
    {"YT", "Mayotte"},
    {"MX", "Mexico"},
    {"FM", "Micronesia"},
    {"MD", "Moldova"},
    {"MC", "Monaco"},
    {"MN", "Mongolia"},
    {"MS", "Montserrat"},
    {"MA", "Morocco"},
    {"MZ", "Mozambique"},
    {"MM", "Myanmar (Burma)"},
    {"NA", "Namibia"},
    {"NR", "Nauru"},
    {"NP", "Nepal"},
    {"NL", "Netherlands"},
    {"AN", "Netherlands Antilles"},
    {"NC", "New Caledonia"},
    {"NZ", "New Zealand"},
    {"NI", "Nicaragua"},
    {"NE", "Niger"},
    {"NG", "Nigeria"},
    {"NU", "Niue"},
    {"NF", "Norfolk Island"},
    {"MP", "N. Mariana Islands"},
    {"NO", "Norway"},
    {"OM", "Oman"},
    {"PK", "Pakistan"},
    {"PW", "Palau"},
    {"PS", "Palestinian Territory"},
    {"PA", "Panama"},
    {"PG", "Papua New Guinea"},
    {"PY", "Paraguay"},
    {"PE", "Peru"},
    {"PH", "Philippines"},
    {"PN", "Pitcairn"},
    {"PL", "Poland"},
    {"PT", "Portugal"},
    {"PR", "Puerto Rico"},
    {"QA", "Qatar"},
    {"RE", "Reunion"},
    {"RO", "Romania"},
    {"RU", "Russian Federation"},
    {"RW", "Rwanda"},
    {"KN", "Saint Kitts And Nevis"},
    {"SM", "San Marino"},
    {"ST", "Sao Tome and Principe"},
    {"SA", "Saudi Arabia"},
    {"SN", "Senegal"},
    {"RS", "Serbia"},
    {"SC", "Seychelles"},
    {"SL", "Sierra Leone"},
    {"SG", "Singapore"},
    {"SK", "Slovakia"},
    {"SI", "Slovenia"},
    {"SB", "Solomon Islands"},
    {"SO", "Somalia"},
    {"ZA", "South Africa"},
    {"GS", "South Georgia"},
    {"KR", "Korea, South"},
    {"ES", "Spain"},
    {"LK", "Sri Lanka"},
    {"NV", "St. Christopher and Nevis"},
    {"SH", "St. Helena"},
    {"LC", "St. Lucia"},
    {"PM", "St. Pierre and Miquelon"},
    {"VC", "St. Vincent and Grenadines"},
    {"SD", "Sudan"},
    {"SR", "Suriname"},
    {"SJ", "Svalbard And Jan Mayen"},
    {"SZ", "Swaziland"},
    {"SE", "Sweden"},
    {"CH", "Switzerland"},
    {"SY", "Syria"},
    {"TW", "Taiwan"},
    {"TJ", "Tajikistan"},
    {"TZ", "Tanzania"},
    {"TH", "Thailand"},
    {"TG", "Togo"},
    {"TK", "Tokelau"},
    {"TO", "Tonga"},
    {"TT", "Trinidad and Tobago"},
    {"XU", "Tristan da Cunha"},
    {"TN", "Tunisia"},
    {"TR", "Turkey"},
    {"TM", "Turkmenistan"},
    {"TC", "Turks and Caicos Islands"},
    {"TV", "Tuvalu"},
    {"UG", "Uganda"},
    {"UA", "Ukraine"},
    {"AE", "United Arab Emirates"},
    {"UK", "United Kingdom"},
    {"US", "United States"},
    {"UY", "Uruguay"},
    {"UZ", "Uzbekistan"},
    {"VU", "Vanuatu"},
    {"XV", "Vatican City"},
    {"VE", "Venezuela"},
    {"VN", "Vietnam"},
    {"VI", "Virgin Islands (U.S.)"},
    {"WF", "Wallis and Furuna Isl."},
    {"EH", "Western Sahara"},
    {"WS", "Western Samoa"},
    {"YE", "Yemen"},
    {"ZR", "Zaire"},
    {"ZM", "Zambia"},
    {"ZW", "Zimbabwe"},
};

// Includes territories such as Guam and Puerto Rico and the three Armed Forces codes, so its 62
// rows are not only states. Row 5 is California, because AL, AK, AS, AZ and AR come before it.
const CodeAndName SP_USA[] = {
    {"AL", "Alabama"},        {"AK", "Alaska"},
    {"AS", "American Samoa"}, {"AZ", "Arizona"},
    {"AR", "Arkansas"},       {"CA", "California"},
    {"CO", "Colorado"},       {"CT", "Connecticut"},
    {"DE", "Delaware"},       {"DC", "District Of Columbia"},
    {"FM", "Micronesia"},     {"FL", "Florida"},
    {"GA", "Georgia"},        {"GU", "Guam"},
    {"HI", "Hawaii"},         {"ID", "Idaho"},
    {"IL", "Illinois"},       {"IN", "Indiana"},
    {"IA", "Iowa"},           {"KS", "Kansas"},
    {"KY", "Kentucky"},       {"LA", "Louisiana"},
    {"ME", "Maine"},          {"MH", "Marshall Islands"},
    {"MD", "Maryland"},       {"MA", "Massachusetts"},
    {"MI", "Michigan"},       {"MN", "Minnesota"},
    {"MS", "Mississippi"},    {"MO", "Missouri"},
    {"MT", "Montana"},        {"NE", "Nebraska"},
    {"NV", "Nevada"},         {"NH", "New Hampshire"},
    {"NJ", "New Jersey"},     {"NM", "New Mexico"},
    {"NY", "New York"},       {"NC", "North Carolina"},
    {"ND", "North Dakota"},   {"MP", "N. Mariana Islands"},
    {"OH", "Ohio"},           {"OK", "Oklahoma"},
    {"OR", "Oregon"},         {"PW", "Palau"},
    {"PA", "Pennsylvania"},   {"PR", "Puerto Rico"},
    {"RI", "Rhode Island"},   {"SC", "South Carolina"},
    {"SD", "South Dakota"},   {"TN", "Tennessee"},
    {"TX", "Texas"},          {"UT", "Utah"},
    {"VT", "Vermont"},        {"VI", "Virgin Islands"},
    {"VA", "Virginia"},       {"WA", "Washington"},
    {"WV", "West Virginia"},  {"WI", "Wisconsin"},
    {"WY", "Wyoming"},        {"AA", "Armed Forces Americas"},
    {"AE", "Armed Forces"},   {"AP", "Armed Forces Pacific"},
};

// 13 rows, from Alberta at row 0 to Yukon at row 12. Newfoundland is "NF" and Yukon "YK", and a
// lookup matches only these exact texts.
const CodeAndName SP_Canada[] = {
    {"AB", "Alberta"},      {"BC", "British Columbia"},      {"MB", "Manitoba"},    {"NB", "New Brunswick"},
    {"NF", "Newfoundland"}, {"NT", "Northwest Territories"}, {"NS", "Nova Scotia"}, {"NU", "Nunavut"},
    {"ON", "Ontario"},      {"PE", "Prince Edward Isl."},    {"QC", "Quebec"},      {"SK", "Saskatchewan"},
    {"YK", "Yukon"},
};

// The catalogue's language codes (its own numbers, not ISO codes). The service's account records no
// language yet, so nothing reads them; they are kept with the other tables the account uses.
[[maybe_unused]] const CodeAndName LanguageCodes[] = {
    {"36", "English"}, {"38", "Finnish"}, {"39", "French"},  {"40", "German"},
    {"42", "Italian"}, {"49", "Spanish"}, {"50", "Swedish"}, {"59", "Turkish"},
};

// Returns the first row whose code or name equals the text, or -1 when none does. The code is
// tested before the name within each row, but earlier rows win over later ones.
template <size_t N>
int indexByCodeOrName(const CodeAndName (&table)[N], const ZRString& text) {
  // The ZRString is converted once to UTF-8 so it can be compared byte for byte with the table's
  // literals.
  const std::string wanted = text.utf8();
  // An empty text never matches, even though no row is empty, and returns -1 without scanning the
  // table.
  if (wanted.empty()) return -1;
  for (size_t row = 0; row < N; ++row) {
    // std::string == const char* compares the full contents, so "Canad" or "canada" does not match
    // and a prefix never counts.
    if (wanted == table[row].code || wanted == table[row].name) return static_cast<int>(row);
  }
  return -1;
}

// The code or the name of a row; the empty text for a row outside the table.
template <size_t N>
ZRString textAt(const CodeAndName (&table)[N], int row, const char* CodeAndName::*field) {
  // The pointer-to-member picks which column is read, so one template serves both the code and the
  // name getters. For example, row 0 with &CodeAndName::name gives "Alabama" for SP_USA.
  return row >= 0 && static_cast<size_t>(row) < N ? ZRString(table[row].*field) : ZRString();
}

}  // namespace

// -1 for empty or unknown text. Otherwise the row in LK_COUNTRIES, so "DE" and "Germany" both give
// the same index.
int getLK_Countries_index_by_code_or_name(const ZRString& text) {
  return indexByCodeOrName(LK_COUNTRIES, text);
}

// std::size on the array reference counts rows at compile time, so adding a row updates the total
// with no other change.
int getTotalSP_USA() {
  return static_cast<int>(std::size(SP_USA));
}
// Valid rows are 0 up to getTotalSP_USA() minus 1; any other row gives the empty text instead of
// failing.
ZRString getSP_USA_code(int row) {
  return textAt(SP_USA, row, &CodeAndName::code);
}
ZRString getSP_USA_name(int row) {
  return textAt(SP_USA, row, &CodeAndName::name);
}
// Accepts either column, so a stored state held as "TX" or as "Texas" maps to the same row. The
// result can be fed back into getSP_USA_code or getSP_USA_name to normalise it.
int getSP_USA_index_by_code_or_name(const ZRString& text) {
  return indexByCodeOrName(SP_USA, text);
}

// Counted the same way as the United States table, from the array's size.
int getTotalSP_Canada() {
  return static_cast<int>(std::size(SP_Canada));
}
// Out-of-range rows, including -1 from a failed lookup, yield the empty text.
ZRString getSP_Canada_code(int row) {
  return textAt(SP_Canada, row, &CodeAndName::code);
}
ZRString getSP_Canada_name(int row) {
  return textAt(SP_Canada, row, &CodeAndName::name);
}
// Same matching rules as the United States lookup: exact, case-sensitive, and -1 for empty or
// unknown text.
int getSP_Canada_index_by_code_or_name(const ZRString& text) {
  return indexByCodeOrName(SP_Canada, text);
}
