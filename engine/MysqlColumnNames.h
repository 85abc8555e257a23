#pragma once
// How a MySQL or MariaDB server compares the names of a table's columns.
#include <string_view>

// Two UTF-8 names are one column for the server: equal once each letter is
// lowered by the case rules of its system character set (utf8mb3).
bool MysqlSameColumnName(std::string_view a, std::string_view b);
