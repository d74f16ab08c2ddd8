#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

// The dBASE III PLUS / FoxPro table file as the table layer reads and writes it.
namespace lotdraw::dbf {

// How a field of the file is typed when the table opens.
enum class FieldKind {
    String,
    SmallInt,
    Integer,
    Float,
    Date,
    Boolean,
    Memo,
    Blob,
    Currency,
    DateTime,
    Unknown
};

// The kind's name as type mismatch messages give it ("String", "SmallInt", "Float", ...).
QString kindName(FieldKind kind);

struct FieldDescriptor {
    QString name;  // as stored, without the padding
    char type = 0; // the letter: C, N, F, D, L, M, I, B, G, P, ...
    int width = 0;
    int decimals = 0;
    int offset = 0; // from the start of the record, past the deletion flag

    FieldKind kind() const;
};

constexpr char kEndOfFile = 0x1A;
constexpr char kFieldTerminator = 0x0D;
constexpr quint8 kVersionDbase3 = 0x03;
constexpr quint8 kLanguageCp866 = 0x65;

// The parsed header of a table file. `raw` holds the header's bytes as they stand in the file
// (descriptors, terminator and any FoxPro block), so that a rewrite keeps what it does not know.
struct TableHeader {
    quint8 version = kVersionDbase3;
    quint32 recordCount = 0;
    quint16 headerLength = 0;
    quint16 recordLength = 0;
    quint8 language = 0;
    std::vector<FieldDescriptor> fields;
    QByteArray raw;

    // Index of the field of that name, compared without regard to letter case; -1 if none.
    int fieldIndex(const QString &name) const;
    // Byte offset of record `recNo` (1-based) in the file.
    qint64 recordOffset(qint64 recNo) const { return headerLength + (recNo - 1) * recordLength; }
    // The header bytes for a file of `count` records, last updated on `date`, with the given
    // version and language bytes.
    QByteArray bytesFor(quint32 count, const QDate &date, quint8 newVersion,
                        quint8 newLanguage) const;
};

// Parses and checks the header at the start of `bytes`, a file of `fileSize` bytes. Throws
// lotdraw::Error saying what is wrong when the file is not a table this layer can read: it never
// trusts a length or count that the file itself cannot back.
TableHeader parseHeader(const QByteArray &bytes, qint64 fileSize);

// Number of bytes to read from the start of a file to be sure of holding its whole header.
constexpr int kMaxHeaderLength = 65535;

// The ICU name of the code page that a language driver byte stands for; 866 when unknown.
QByteArray codePageForLanguage(quint8 language);

// Decodes text of a single-byte code page through a table that Qt's decoder fills once: the
// conversion is ICU's, the per-character cost that of an array.
class ByteDecoder {
public:
    explicit ByteDecoder(const QByteArray &codePage);
    QString decode(const char *bytes, int size) const;
    // The text of a stored field: without the blanks (and NULs) that pad it on the right.
    QString decodeField(const char *bytes, int size) const;
    char16_t at(quint8 byte) const { return m_map[byte]; }

private:
    char16_t m_map[256];
};

// Code page 866 both ways, by tables filled from Qt's decoder: a character can be stored exactly
// when some byte decodes to it.
class Cp866 {
public:
    static const Cp866 &instance();
    QString decodeField(const char *bytes, int size) const
    {
        return m_decoder.decodeField(bytes, size);
    }
    bool holds(char16_t c) const { return m_held[c] != 0; }
    // The character a byte stands for; U+FFFD for a byte that stands for none.
    char16_t charOf(quint8 byte) const { return m_decoder.at(byte); }
    // A character a table can store: the code page holds it and it is no control character.
    bool isStorable(char16_t c) const { return m_stored[c] != 0; }
    // The byte that stands for a storable character; 0 (no storable character's byte) for any
    // other.
    char storedByte(char16_t c) const { return m_stored[c]; }
    // The same for every character at once, indexed by its code: for loops that write bytes and
    // so would read the table's address again for every character.
    const char *storedByteTable() const { return m_stored.data(); }
    // True when every byte stands for a storable character. In code page 866 those are all but
    // the control bytes, which a loop without branches can test many at a time.
    bool storableBytes(QByteArrayView bytes) const
    {
        unsigned bad = 0;
        for (const char b : bytes)
            bad |= unsigned(quint8(b) < 0x20) | unsigned(quint8(b) == 0x7F);
        return bad == 0;
    }
    // Where the first character (or stored byte) that a table cannot store stands; nothing when
    // every one can be stored.
    std::optional<qsizetype> firstUnstorable(QStringView text) const;
    std::optional<qsizetype> firstUnstorableByte(QByteArrayView bytes) const;
    // The bytes of a text made only of characters the code page holds.
    QByteArray encode(QStringView text) const;
    void encodeInto(QStringView text, char *out) const;

private:
    Cp866();
    ByteDecoder m_decoder;
    std::vector<quint8> m_held;
    std::vector<char> m_byte;
    std::vector<char> m_stored;
    bool m_storableByte[256] = {};
};

// The code page's rules for text that the operator types or a file brings: checkStorable throws
// lotdraw::Error naming the first character of `text` that no table can store (one code page 866
// does not hold, or a control character, U+0000 included); firstUnstorable says where it stands,
// nothing when every character can be stored. checkStoredBytes does the same for text already in
// code page 866.
void checkStorable(const QString &text);
std::optional<qsizetype> firstUnstorable(const QString &text);
void checkStoredBytes(QByteArrayView bytes);

// A new header for a table of the given fields, version 0x03, code page 866.
TableHeader makeHeader(const std::vector<FieldDescriptor> &fields);

} // namespace lotdraw::dbf
