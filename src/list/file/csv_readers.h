#pragma once

// The two readers of CSV lists behind ListFile::parseCsv. Both take the file's bytes without a
// byte-order mark and give the same list of any file the quick one takes.
#include "list/file/participants.h"

#include <QByteArrayView>
#include <climits>
#include <optional>

namespace lotdraw::list {

// Any CSV list ListFile::parseCsv describes. `marked`: the file began with the UTF-8 byte-order
// mark. Throws lotdraw::Error saying why a file cannot be taken.
Participants readAnyCsv(QByteArrayView bytes, bool marked, int largestNumber = INT_MAX);

// The files the program writes, in one pass: UTF-8 split by ";", the first row the titles "№",
// "ФИО", then "Команда" and "Посев" or either (any letter case), or no titles and number, name
// and team; each row no wider. Nothing, for readAnyCsv to read, when a file is of another shape
// or holds anything that the list cannot take (the reasons are readAnyCsv's to tell).
std::optional<Participants> readOwnCsv(QByteArrayView bytes);

} // namespace lotdraw::list
