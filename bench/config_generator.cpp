/*
 * Builds deterministic configuration-like YAML from a seeded generator. append_section writes one
 * numbered top-level section with nested mappings, a sequence of mappings, quoted and commented
 * values, and on every third section a certificate-like block scalar. generate_config keeps
 * appending sections until the requested size is reached, so the same size and seed give the same
 * text.
 */
#include "config_generator.h"

namespace {

class Random {
public:
    // Seed 0 still gives a nonzero state, because 1 is added after the multiply.
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t next(std::uint32_t bound) {
        // A linear congruential step on 32-bit unsigned state, wrapping modulo 2^32; the upper 24
        // bits are then reduced into [0, bound), so bound must be nonzero.
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }
    std::string word() {
        static constexpr const char* words[] = {"alpha", "token", "client", "issuer", "secret", "login",
                                                "scope", "realm", "policy", "domain", "cache",  "user"};
        // 12 matches the array's length, so every index is in range.
        return words[next(12)];
    }

private:
    std::uint32_t state_;
};

void append_certificate(std::string& out, Random& random, const std::string& indent) {
    // 64 letters plus the terminating NUL, so next(64) picks only alphabet characters.
    static constexpr char base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out += indent + "-----BEGIN CERTIFICATE-----\n";
    // Twelve lines of 64 characters each, every one after the indent: 768 random characters per
    // block.
    for (int line = 0; line < 12; ++line) {
        out += indent;
        for (int k = 0; k < 64; ++k) out += base64[random.next(64)];
        out += '\n';
    }
    out += indent + "-----END CERTIFICATE-----\n";
}

void append_section(std::string& out, Random& random, std::size_t number) {
    out += "# Section " + std::to_string(number) + ": settings of the " + random.word() + " service\n";
    // Appending the section number keeps top-level keys distinct when the random word repeats.
    out += random.word() + "_" + std::to_string(number) + ":\n";
    out += "  enabled: " + std::string(random.next(2) ? "true" : "false") + "\n";
    out += "  timeout: " + std::to_string(random.next(100000)) + "  # milliseconds\n";
    out +=
        "  url: \"https://" + random.word() + ".example.com/" + random.word() + "/" + std::to_string(number) + "\"\n";
    out += "  label: '" + random.word() + " " + random.word() + "'\n";
    out += "  nested:\n";
    for (int k = 0; k < 4; ++k) {
        out += "    " + random.word() + std::to_string(k) + ":\n";
        out += "      name: " + random.word() + "-" + std::to_string(random.next(1000)) + "\n";
        out += "      weight: " + std::to_string(random.next(100)) + "." + std::to_string(random.next(100)) + "\n";
    }
    out += "  clients:\n";
    for (int k = 0; k < 5; ++k) {
        out += "    - id: client-" + std::to_string(random.next(100000)) + "\n";
        out += "      scopes: [openid, " + random.word() + ", \"" + random.word() + ".read\"]\n";
        out += "      redirect: \"https://app" + std::to_string(k) + ".example.com/callback\"\n";
    }
    // Sections 0, 3, 6 and so on carry a certificate, indented four spaces to sit inside the
    // literal block scalar.
    if (number % 3 == 0) {
        out += "  certificate: |\n";
        append_certificate(out, random, "    ");
    }
    out += "\n";
}

}  // namespace

std::string generate_config(std::size_t target_bytes, std::uint32_t seed) {
    Random random(seed);
    std::string out = "# Generated configuration\n";
    // The last section is appended while the text is still short, so the result can exceed
    // target_bytes. With target_bytes 0 the loop never runs and only the header line comes back.
    out.reserve(target_bytes + 4096);
    for (std::size_t number = 0; out.size() < target_bytes; ++number) append_section(out, random, number);
    return out;
}
