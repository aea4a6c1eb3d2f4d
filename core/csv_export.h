#pragma once
// Results written as comma-separated text for spreadsheets: one file per user with a section per
// chosen exercise, and "Users.csv" listing the users of an export of several users.
//
// Lines end in CR LF, fields are separated by ",", header fields are in double quotes. The files
// are UTF-8 with a byte-order mark in front (what spreadsheets on Linux read, and what those that
// guess another character set without the mark read right too): every text the program keeps in the
// language's code page is converted once on its way out. A data field that holds a
// separator, a double quote or a line break is quoted (RFC 4180), so it stays one column. A text
// that begins like a spreadsheet formula ("=", "+", "-", "@", tab, carriage return), in a data field
// or a header caption alike, is quoted with an apostrophe in front, so a spreadsheet shows it as text
// and never computes it; a text that begins with an apostrophe of its own gets one more, so a program
// that reads the file as data takes one leading apostrophe off a quoted field and has the text as it
// was. The item columns hold the results of items 1..120: a built-in item's from its slot of the
// result, any other item's from the detail entry that carries the item's name (its name now, or for
// a built-in chord 28..31 its built-in name). A detail entry that is no item's gets a column of its
// own after the item columns, headed by its name, so no stored result is left out of the file.
#include "core/users.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv {

// The name of item 1..120 of an exercise (1, 2, 7, 8, 10, 12) by the current definitions: the item
// column captions of the CSV sections and of the results grid.
std::string ResultItemName(int exercise, int item);

// The names written by the last export (UTF-8), for the final message: " name.csv" per results file
// and a line break + "Users.csv" for the user list.
extern std::string ExportedFiles;

// Date and time formats (Qt date-format strings) of the date, time and duration fields. Empty (the
// default) means the system's short date and long time formats.
void SetCsvDateTimeFormats(const std::string& dateFormat, const std::string& timeFormat);

// The file name (without folder) of a user's results: the login name (UTF-8, LoginNameText) made
// safe for a file name ("/", "\" and control characters become "_", a leading "." becomes "_"),
// "results" when empty, lower-cased, with ".csv".
std::string CsvFileNameForUser(const std::string& loginName);

// The file names of the users of one export, in order: each user a file of their own. A name that
// an earlier user of the export took (or "Users.csv", when the user list is written), compared
// without regard to case, gets "-2", "-3", ... in front of ".csv".
std::vector<std::string> CsvFileNamesForExport(const std::vector<std::string>& loginNames, bool withUserList);

// The whole text of one user's results file: for each exercise of Mask (bit n-1 = list position n,
// see ExerciseListOrder) the section of results dated at or after since. Takes the results from
// UserResults (loaded by the caller).
std::string BuildUserResultsCsv(uint16_t mask, double since);

// Writes the results file of a user (loginName as for CsvFileNameForUser) into folder (which must
// exist; a missing "/" is added). False when mask is 0 or the file could not be written (the reason
// has been reported; a file of that name that another account's export left and this account cannot
// replace is told as such). An export first removes what an export killed on its way left in the
// folder: the temporary files of its CSV files that no writer holds, and nothing else.
bool ExportUserResults(uint16_t mask, uint16_t userId, const std::string& loginName, double since,
                       const std::string& folder);

// The text of "Users.csv" for the given users.
std::string BuildUsersCsv(const std::vector<std::pair<std::string, TUserInfo*>>& users);
bool WriteUsersCsv(const std::vector<std::pair<std::string, TUserInfo*>>& users, const std::string& folder);

// "Users.csv" and then the results file of every user, in list order, while each step succeeds; the
// files are named by CsvFileNamesForExport.
bool ExportUsers(const std::vector<std::pair<std::string, TUserInfo*>>& users, uint16_t mask, const std::string& folder,
                 double since);

} // namespace kv
