#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

class QTextDocument;

// A compact text picture of a document for comparing what was read with what was meant.
//
// Paragraphs are joined by "\n". A paragraph with properties starts with "|qc li=720|" (alignment
// and lengths in twips, only those that are not the default). A run with formatting is written as
// "<b i u s fs=20 f=Arial c=#ff0000>text</>", listing only what differs from plain 12 pt text;
// plain runs are the bare text. A line break within a paragraph shows as "↵".
//
// With `resolved` every run lists its whole format as the document resolves it against its
// default font (family and size always shown): the form for round trips of any document.
QString describe(const QTextDocument &doc, bool resolved = false);

// Let GoogleTest print QStrings and QByteArrays as text.
void PrintTo(const QString &s, std::ostream *os);
void PrintTo(const QByteArray &s, std::ostream *os);
