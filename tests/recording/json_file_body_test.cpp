// A JSON body with a file's bytes as Base64, read from the file while it is sent.
#include "TestSupport.h"

#include "recording/VLDJsonFileBody.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

} // namespace

TEST(JsonFileBody, ReadsAsTheJsonDocumentWithTheFileInBase64InAnyPieces)
{
    QTemporaryDir folder;
    const Json fields {{"type", "video"}, {"duration", 2.5}, {"transcription", "say \"hi\"\n"}};
    // Sizes around the three-byte groups of Base64, and one across several chunks of encoding.
    for (const qsizetype size : {0, 1, 2, 3, 4, 5, 200'001}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = randomBytes(size, quint32(size));
        const QString path = folder.filePath(QStringLiteral("take-%1").arg(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        Json expected = fields;
        if (size > 0)
            expected["base64"] = bytes.toBase64().toStdString();
        for (const qint64 piece : {qint64(7), qint64(1 << 20)}) {
            std::unique_ptr<VLDJsonFileBody> body = VLDJsonFileBody::create(fields, "base64", path);
            ASSERT_TRUE(body);
            QByteArray read;
            while (!body->atEnd())
                read += body->read(piece);
            EXPECT_EQ(read.size(), body->size());
            EXPECT_EQ(vld::json::parse(read), expected);
            // The transport may rewind and start again, or read from anywhere.
            const qint64 middle = body->size() / 2;
            ASSERT_TRUE(body->seek(middle));
            EXPECT_EQ(body->read(11), read.mid(middle, 11));
            ASSERT_TRUE(body->reset());
            EXPECT_EQ(body->readAll(), read);
        }
    }
}

TEST(JsonFileBody, AMissingFileOrAFieldOfTheSameNameAndNoOtherFields)
{
    QTemporaryDir folder;
    EXPECT_FALSE(VLDJsonFileBody::create(Json::object(), "base64", folder.filePath(QStringLiteral("missing"))));
    const QString path = folder.filePath(QStringLiteral("take"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    std::unique_ptr<VLDJsonFileBody> body = VLDJsonFileBody::create(Json {{"base64", "old"}}, "base64", path);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->readAll(), QByteArray(R"({"base64":"YWJj"})"));
}
