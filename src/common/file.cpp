#include "common/file.h"

#include "common/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

namespace lotdraw::files {

struct File::Memory {
    QByteArray bytes;
    qint64 changes = 0;
};

namespace {

// ---- texts --------------------------------------------------------------------------------

// The caller's text with "%1" and "%2" put in, in one pass, so that a path holding "%2" stays
// as it is (QString::arg would also complain of a text that leaves a number out).
QString fill(const QString &text, const QString &path, const QString &reason)
{
    QString out;
    out.reserve(text.size() + path.size() + reason.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() &&
            (text[i + 1] == QLatin1Char('1') || text[i + 1] == QLatin1Char('2'))) {
            out += text[i + 1] == QLatin1Char('1') ? path : reason;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

[[noreturn]] void fail(const QString &text, const QString &path, const QString &reason = {})
{
    QString message = fill(text, path, reason);
    if (reason.isEmpty() && message.endsWith(QLatin1Char('\n')))
        message.chop(1); // a reason meant for a line of its own, and none given
    throw Error(message);
}

QString shortReadReason()
{
    return QStringLiteral("файл короче, чем ожидалось");
}

QString folderReason()
{
    return QStringLiteral("это папка");
}

QString lockedReason()
{
    return QStringLiteral("файл занят другой программой");
}

// ---- budgets ------------------------------------------------------------------------------

qint64 g_readBudget = -1;
qint64 g_writeBudget = -1;
bool g_refuseNewFiles = false;

// How many of `size` bytes the budget lets through.
qint64 spend(qint64 &budget, qint64 size)
{
    if (budget < 0)
        return size;
    const qint64 allowed = std::min(size, budget);
    budget -= allowed;
    return allowed;
}

// Reads at an offset of a disk file, as far as the read budget allows: fewer bytes than asked
// only at the end of the file (or of the budget), -1 on a failure.
qint64 budgetedRead(const QFile &file, qint64 offset, char *data, qint64 size, QString *reason)
{
    const qint64 allowed = spend(g_readBudget, size);
    return os::readAt(file, offset, data, allowed, reason);
}

// Reads `size` bytes from the start of a disk file; false with the reason when the file ends
// first or the read fails.
bool budgetedReadAll(const QFile &file, char *data, qint64 size, QString *reason)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = budgetedRead(file, done, data + done, size - done, reason);
        if (n < 0)
            return false;
        if (n == 0) {
            *reason = shortReadReason();
            return false;
        }
        done += n;
    }
    return true;
}

bool budgetedWrite(QFile &file, qint64 offset, QByteArrayView bytes, QString *reason)
{
    const qint64 allowed = spend(g_writeBudget, bytes.size());
    if (!os::writeAt(file, offset, bytes.data(), allowed, reason))
        return false;
    if (allowed < bytes.size()) {
        *reason = os::diskFullText(); // what the retry of a short write says on a full disk
        return false;
    }
    return true;
}

// ---- memory -------------------------------------------------------------------------------

using MemoryFiles = QHash<QString, std::shared_ptr<File::Memory>>;
MemoryFiles *g_memory = nullptr;
qint64 g_memoryChanges = 0;

// A memory file's identity: a device no disk has, its address for the inode.
os::FileIdentity memoryIdentity(const File::Memory &m)
{
    os::FileIdentity id;
    id.device = ~quint64(0);
    id.inode = quint64(quintptr(&m));
    id.size = m.bytes.size();
    id.changeTimeNs = m.changes;
    return id;
}

std::shared_ptr<File::Memory> memoryFile(const QString &path)
{
    return g_memory ? g_memory->value(path) : nullptr;
}

void memoryWrite(File::Memory &m, qint64 offset, QByteArrayView bytes)
{
    if (m.bytes.size() < offset + bytes.size())
        m.bytes.resize(offset + bytes.size(), '\0');
    std::copy(bytes.begin(), bytes.end(), m.bytes.begin() + offset);
    m.changes = ++g_memoryChanges;
}

QString temporaryBeside(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1Char('.') +
           QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Removes a temporary file unless the write that made it got through.
class TemporaryFile {
public:
    explicit TemporaryFile(QString path) : m_path(std::move(path)) {}
    ~TemporaryFile()
    {
        if (!m_kept)
            QFile::remove(m_path);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

// Writes every piece from `offset` on; false with the reason at the first failure.
bool writePieces(QFile &file, const Pieces &pieces, qint64 *written, QString *reason)
{
    qint64 at = 0;
    for (QByteArrayView piece = pieces(); !piece.isEmpty(); piece = pieces()) {
        if (!budgetedWrite(file, at, piece, reason))
            return false;
        at += piece.size();
    }
    *written = at;
    return true;
}

// The fallback of a folder that takes no new file: the old file overwritten from its start
// with content that is wholly ready, then cut to its new length and flushed. Its old content is
// read first; when any step fails, the producer included, that content is put back and the file
// cut to its old length before the error goes on. The repair is not counted against the write
// budget of tests, as a full disk takes it: it needs no room that the file did not have.
void writeInPlace(const QString &path, const QString &target, const Pieces &pieces,
                  const Texts &texts)
{
    QFile file(target);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        fail(texts.cannotCreate, path, file.errorString());
    QString reason;
    QByteArray old(file.size(), Qt::Uninitialized);
    if (!budgetedReadAll(file, old.data(), old.size(), &reason))
        fail(texts.cannotWrite, path, reason);
    auto putBack = [&] {
        QString ignored;
        if (os::writeAt(file, 0, old.constData(), old.size(), &ignored) && file.resize(old.size()))
            os::syncFile(file, &ignored);
    };
    qint64 size = 0;
    bool ok = false;
    try {
        ok = writePieces(file, pieces, &size, &reason);
    } catch (...) {
        putBack();
        throw;
    }
    ok = ok && file.resize(size) && os::syncFile(file, &reason);
    if (!ok) {
        if (reason.isEmpty())
            reason = file.errorString();
        putBack();
        fail(texts.cannotWrite, path, reason);
    }
}

// Opens a file of the disk for reading, or fails saying why: missing, a folder, or the system's
// reason. With the memory disk in place, every file of the disk is missing.
void openToRead(QFile &file, const Texts &texts)
{
    const QString path = file.fileName();
    if (g_memory)
        fail(texts.missing, path);
    const QFileInfo info(path);
    if (!info.exists())
        fail(texts.missing, path);
    if (info.isDir())
        fail(texts.cannotOpen, path, folderReason());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail(texts.cannotOpen, path, file.errorString());
}

} // namespace

// ---- whole files --------------------------------------------------------------------------

QByteArray readFile(const QString &path, const Texts &texts)
{
    if (const auto m = memoryFile(path)) {
        const qint64 allowed = spend(g_readBudget, m->bytes.size());
        if (allowed < m->bytes.size())
            fail(texts.cannotRead, path, shortReadReason());
        return m->bytes;
    }
    QFile file(path);
    openToRead(file, texts);
    QByteArray out(file.size(), Qt::Uninitialized);
    QString reason;
    if (!budgetedReadAll(file, out.data(), out.size(), &reason))
        fail(texts.cannotRead, path, reason);
    qint64 done = out.size();
    // A file of the system that tells no size (or one that grew) is read on to its end.
    for (;;) {
        char chunk[16 * 1024];
        const qint64 n = budgetedRead(file, done, chunk, sizeof chunk, &reason);
        if (n < 0)
            fail(texts.cannotRead, path, reason);
        if (n == 0)
            break;
        out.append(chunk, n);
        done += n;
    }
    return out;
}

void readPieces(const QString &path, const Texts &texts, qsizetype pieceSize,
                const std::function<bool(QByteArrayView)> &take)
{
    if (const auto m = memoryFile(path)) {
        const qint64 size = m->bytes.size();
        if (spend(g_readBudget, size) < size)
            fail(texts.cannotRead, path, shortReadReason());
        for (qint64 at = 0; at < size; at += pieceSize) {
            if (!take(QByteArrayView(m->bytes).sliced(at, std::min<qint64>(pieceSize, size - at))))
                return;
        }
        return;
    }
    QFile file(path);
    openToRead(file, texts);
    const qint64 size = file.size();
    QByteArray piece(pieceSize, Qt::Uninitialized);
    QString reason;
    // As readFile: the size the file had when opened is read or it is an error, and a file that
    // grew is read on to its end.
    for (qint64 done = 0;;) {
        const qint64 n = budgetedRead(file, done, piece.data(), pieceSize, &reason);
        if (n < 0)
            fail(texts.cannotRead, path, reason);
        if (n == 0) {
            if (done < size)
                fail(texts.cannotRead, path, shortReadReason());
            return;
        }
        done += n;
        if (!take(QByteArrayView(piece.constData(), n)))
            return;
    }
}

void writeFile(const QString &path, QByteArrayView bytes, const Texts &texts, Replace how)
{
    bool given = false;
    writeFile(
        path,
        [&]() -> QByteArrayView {
            if (given)
                return {};
            given = true;
            return bytes;
        },
        texts, how);
}

void writeFile(const QString &path, const Pieces &pieces, const Texts &texts, Replace how)
{
    File::replace(path, pieces, Lock::None, texts, how);
}

// ---- open files ---------------------------------------------------------------------------

File::File(QString path, const Texts &texts) : m_path(std::move(path)), m_texts(texts) {}

File::~File() = default;

std::future<void> File::closeAside(std::unique_ptr<File> file)
{
    if (file && file->m_disk)
        file->m_disk->moveToThread(nullptr); // destroyed on the other thread
    return std::async(std::launch::async, [f = std::move(file)]() mutable { f.reset(); });
}

std::unique_ptr<File> File::open(const QString &path, Lock lock, const Texts &texts)
{
    std::unique_ptr<File> f(new File(path, texts));
    if (g_memory) {
        f->m_memory = memoryFile(path);
        if (!f->m_memory)
            fail(texts.missing, path);
        return f;
    }
    const QFileInfo info(path);
    if (!info.exists())
        fail(texts.missing, path);
    auto file = std::make_unique<QFile>(path);
    if (info.isDir())
        fail(texts.cannotOpen, path, folderReason());
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        fail(texts.cannotOpen, path, file->errorString());
    if (lock != Lock::None && !os::lockFile(*file, lock == Lock::Exclusive))
        fail(texts.cannotOpen, path, lockedReason());
    f->m_disk = std::move(file);
    return f;
}

std::unique_ptr<File> File::replace(const QString &path, const Pieces &pieces, Lock lock,
                                    const Texts &texts, Replace how)
{
    if (g_memory) {
        auto m = std::make_shared<Memory>();
        for (QByteArrayView piece = pieces(); !piece.isEmpty(); piece = pieces()) {
            const qint64 allowed = spend(g_writeBudget, piece.size());
            if (allowed < piece.size())
                fail(texts.cannotWrite, path, os::diskFullText());
            m->bytes.append(piece);
        }
        m->changes = ++g_memoryChanges;
        g_memory->insert(path, m);
        std::unique_ptr<File> f(new File(path, texts));
        f->m_memory = std::move(m);
        return f;
    }

    const QString target = resolveLinks(path);
    const QFileInfo info(target);
    if (info.isDir())
        fail(texts.cannotCreate, path, folderReason());
    if (info.exists() && !info.isWritable())
        fail(texts.cannotCreate, path, QStringLiteral("файл только для чтения"));
    const QString tempPath = temporaryBeside(target);
    auto file = std::make_unique<QFile>(tempPath);
    if (g_refuseNewFiles ||
        !file->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        if (how == Replace::BesideOrInPlace && info.isFile() && info.isWritable()) {
            writeInPlace(path, target, pieces, texts);
            return nullptr;
        }
        fail(texts.cannotCreate, path,
             g_refuseNewFiles ? os::accessDeniedText() : file->errorString());
    }
    TemporaryFile temp(tempPath);
    if (info.exists())
        file->setPermissions(info.permissions());
    QString reason;
    qint64 size = 0;
    bool ok = writePieces(*file, pieces, &size, &reason) && os::syncFile(*file, &reason);
    // Locked before it takes the name, so that no other open slips in between.
    if (ok && lock != Lock::None && !os::lockFile(*file, lock == Lock::Exclusive)) {
        ok = false;
        reason = lockedReason();
    }
    ok = ok && os::replaceFile(tempPath, target, &reason);
    if (!ok)
        fail(texts.cannotWrite, path, reason);
    temp.keep();
    std::unique_ptr<File> f(new File(path, texts));
    f->m_disk = std::move(file);
    return f;
}

qint64 File::size() const
{
    return m_memory ? m_memory->bytes.size() : m_disk->size();
}

void File::readAt(qint64 offset, char *data, qint64 size) const
{
    if (m_memory) {
        const qint64 available = std::clamp<qint64>(m_memory->bytes.size() - offset, 0, size);
        const qint64 allowed = spend(g_readBudget, available);
        std::copy_n(m_memory->bytes.constData() + offset, allowed, data);
        if (allowed < size)
            fail(m_texts.cannotRead, m_path, shortReadReason());
        return;
    }
    QString reason;
    const qint64 n = budgetedRead(*m_disk, offset, data, size, &reason);
    if (n < 0)
        fail(m_texts.cannotRead, m_path, reason);
    if (n < size)
        fail(m_texts.cannotRead, m_path, shortReadReason());
}

bool File::tryWriteAt(qint64 offset, QByteArrayView bytes, QString *reason)
{
    if (m_memory) {
        const qint64 allowed = spend(g_writeBudget, bytes.size());
        memoryWrite(*m_memory, offset, bytes.first(allowed));
        if (allowed < bytes.size()) {
            *reason = os::diskFullText();
            return false;
        }
        return true;
    }
    return budgetedWrite(*m_disk, offset, bytes, reason);
}

void File::writeAt(qint64 offset, QByteArrayView bytes)
{
    QString reason;
    if (!tryWriteAt(offset, bytes, &reason))
        fail(m_texts.cannotWrite, m_path, reason);
}

bool File::repairAt(qint64 offset, QByteArrayView bytes)
{
    if (m_memory) {
        memoryWrite(*m_memory, offset, bytes);
        return true;
    }
    QString reason;
    return os::writeAt(*m_disk, offset, bytes.data(), bytes.size(), &reason);
}

bool File::tryResize(qint64 size, QString *reason)
{
    if (m_memory) {
        m_memory->bytes.resize(size, '\0');
        m_memory->changes = ++g_memoryChanges;
        return true;
    }
    if (m_disk->resize(size))
        return true;
    *reason = m_disk->errorString();
    return false;
}

void File::resize(qint64 size)
{
    QString reason;
    if (!tryResize(size, &reason))
        fail(m_texts.cannotWrite, m_path, reason);
}

os::FileIdentity File::identity() const
{
    if (m_memory)
        return memoryIdentity(*m_memory);
    return os::identityOf(*m_disk);
}

// ---- names --------------------------------------------------------------------------------

os::FileIdentity identityOf(const QString &path)
{
    if (g_memory) {
        const auto m = memoryFile(path);
        return m ? memoryIdentity(*m) : os::FileIdentity();
    }
    return os::identityOf(path);
}

QString resolveLinks(const QString &path)
{
    QString target = path;
    // A loop of links is left to fail where it is used.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        target = info.symLinkTarget();
    }
    return target;
}

bool isLeftoverName(const QString &name, const QString &target)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{12}$"));
    const QString prefix = QLatin1Char('.') + target + QLatin1Char('.');
    return name.size() == prefix.size() + 12 && name.startsWith(prefix) &&
           hex.match(QStringView(name).mid(prefix.size())).hasMatch();
}

void removeLeftovers(const QString &path)
{
    if (g_memory)
        return; // memory writes leave nothing behind
    // Beside the name as given, and beside the file a link there points to (where rewrites go).
    const QFileInfo named(path);
    const QFileInfo target(resolveLinks(path));
    for (const QFileInfo &file : {named, target}) {
        const QDir dir = file.absoluteDir();
        const QString name = file.fileName();
        const QStringList candidates =
            dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString &candidate : candidates) {
            if (isLeftoverName(candidate, name))
                QFile::remove(dir.filePath(candidate));
        }
    }
}

// ---- faults and memory --------------------------------------------------------------------

void faults::failReadsAfter(qint64 bytes)
{
    g_readBudget = bytes;
}

void faults::failWritesAfter(qint64 bytes)
{
    g_writeBudget = bytes;
}

void faults::refuseNewFiles(bool refuse)
{
    g_refuseNewFiles = refuse;
}

MemoryDisk::MemoryDisk()
{
    Q_ASSERT(!g_memory);
    g_memory = new MemoryFiles;
}

MemoryDisk::~MemoryDisk()
{
    delete g_memory;
    g_memory = nullptr;
}

void MemoryDisk::put(const QString &path, QByteArrayView bytes)
{
    auto m = std::make_shared<File::Memory>();
    m->bytes = bytes.toByteArray();
    m->changes = ++g_memoryChanges;
    g_memory->insert(path, std::move(m));
}

bool MemoryDisk::exists(const QString &path) const
{
    return g_memory->contains(path);
}

QByteArray MemoryDisk::bytes(const QString &path) const
{
    const auto m = memoryFile(path);
    return m ? m->bytes : QByteArray();
}

void MemoryDisk::clear()
{
    g_memory->clear();
}

} // namespace lotdraw::files
