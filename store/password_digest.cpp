/*
 * Computes and checks password digests. The text is folded to upper case, a salt is derived from
 * the record id, and Argon2id turns both into the 20 stored bytes. Checking repeats the same steps
 * on the typed text, so a change to the folding, the salt or the costs would make stored digests
 * stop matching.
 */
#include "store/password_digest.h"

#include <sodium.h>

#include <QString>
#include <QStringDecoder>

namespace varnola {

namespace {

constexpr std::string_view kSaltContext = "Varnola password salt";

std::array<uint8_t, crypto_pwhash_SALTBYTES> salt_for(uint32_t record_id) {
    static_assert(crypto_pwhash_SALTBYTES == 16);
    uint8_t message[kSaltContext.size() + 4];
    std::copy(kSaltContext.begin(), kSaltContext.end(), message);
    // The id goes in low byte first, whatever the machine's byte order: 258 gives 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        message[kSaltContext.size() + i] = static_cast<uint8_t>(record_id >> (8 * i));
    std::array<uint8_t, crypto_pwhash_SALTBYTES> salt{};
    crypto_generichash(salt.data(), salt.size(), message, sizeof message, nullptr, 0);
    return salt;
}

bool sodium_ready() {
    // The library is initialised once, on first use; its answer for an already initialised library
    // is positive and also passes.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string fold_password(std::string_view text) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded =
        decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (decoder.hasError()) {
        // Decoding would turn every invalid byte into the same replacement character and so
        // make different texts digest alike: fold only the ASCII letters of such a text.
        std::string folded(text);
        for (char& c : folded)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return folded;
    }
    // Case mapping can lengthen the text: "ß" becomes "SS".
    const QByteArray upper = decoded.toUpper().toUtf8();
    return std::string(upper.constData(), static_cast<size_t>(upper.size()));
}

std::optional<PasswordDigest> password_digest(uint32_t record_id, std::string_view text) {
    static_assert(crypto_pwhash_BYTES_MIN <= PasswordDigest{}.size());
    if (!sodium_ready()) return std::nullopt;
    const std::string folded = fold_password(text);
    const auto salt = salt_for(record_id);
    PasswordDigest digest{};
    // The algorithm is named outright, so a changed library default cannot alter the digests.
    if (crypto_pwhash(digest.data(), digest.size(), folded.data(), folded.size(), salt.data(),
                      kPasswordOpsLimit, kPasswordMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return digest;
}

bool password_matches(const PasswordDigest& stored, uint32_t record_id, std::string_view typed) {
    const auto digest = password_digest(record_id, typed);
    // When no digest could be computed, the answer is false, the same as for a wrong password.
    return digest && sodium_memcmp(digest->data(), stored.data(), stored.size()) == 0;
}

}  // namespace varnola
