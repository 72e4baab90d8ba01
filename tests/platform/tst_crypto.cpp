// Digests and Ed25519 signatures: a message is signed whole or not at all.
#include "platform/Crypto.h"

#include <QtTest>

using namespace quenlar;

class TestCrypto : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sha512OfEveryByte();
    void ed25519TakesShortMessagesOnly();
};

void TestCrypto::sha512OfEveryByte()
{
    QCOMPARE(sha512("abc").toHex(),
             QByteArray("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                        "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"));
    // Past 65,536 bytes each byte still counts.
    QByteArray large(70000, 'x');
    const QByteArray digest = sha512(large);
    large[69999] = 'y';
    QVERIFY(sha512(large) != digest);
}

void TestCrypto::ed25519TakesShortMessagesOnly()
{
    // libgcrypt keeps a datum's length in 16 bits: a longer message would be
    // signed as a part of itself, or abort inside the library.
    const Ed25519KeyPair keys = generateEd25519KeyPair();
    const QByteArray message = sha512("release");
    const QByteArray signature = ed25519Sign(message, keys.secretKey);
    QCOMPARE(signature.size(), 64);
    QVERIFY(ed25519Verify(message, signature, keys.publicKey));
    QVERIFY(!ed25519Verify(sha512("other"), signature, keys.publicKey));
    for (const qsizetype size : {kEd25519MaxMessage + 1, qsizetype(65536), qsizetype(65537), qsizetype(100000)}) {
        const QByteArray tooLong(size, 'r');
        QVERIFY(ed25519Sign(tooLong, keys.secretKey).isEmpty());
        QVERIFY(!ed25519Verify(tooLong, signature, keys.publicKey));
    }
}

QTEST_MAIN(TestCrypto)
#include "tst_crypto.moc"
