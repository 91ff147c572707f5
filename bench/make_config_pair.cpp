// make_config_pair SIZE_BYTES FOLDER: writes FOLDER/dest.yml and FOLDER/source.yml, configuration
// files of about SIZE_BYTES each that hold all six carried sections besides generated bulk.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "config_generator.h"

namespace {

// These sections are placed ahead of the generated bulk in dest.yml. The two sets differ: only
// dest.yml has kerberos and only source.yml has password.
const char* const dest_sections = R"(login:
  url: http://localhost:8080/uaa
  mfa:
    enabled: false
  branding:
    companyName: 'New Co'
kerberos:
  realm: NEW.EXAMPLE
oauth:
  client:
    secret:
      policy: {minLength: 0}
cors:
  default: {allowed: [a]}
)";

// This set includes a comment after a key, a double-quoted value and a literal block scalar.
const char* const source_sections = R"(login:
  mfa:   # customised
    enabled: true
    providerName: "otp"
  branding:
    companyName: "Old Co"
    banner: |
      Welcome to the old server.
password:
  policy:
    minLength: 12
oauth:
  client:
    secret:
      policy: {minLength: 16}
cors:
  xhr: {allowed: [b]}
)";

bool write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // This is the stream's state after the write, false when the file could not be opened or
    // written.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_config_pair SIZE_BYTES FOLDER\n";
        return 2;
    }
    // Text that is not a number parses as 0, which leaves only the generator's header line after
    // the sections.
    const std::size_t size = std::strtoull(argv[1], nullptr, 10);
    const std::string folder = argv[2];
    // Seeds 1 and 2 give the two files different bulk; if dest.yml cannot be written, source.yml
    // is not attempted.
    const bool ok = write(folder + "/dest.yml", dest_sections + generate_config(size, 1)) &&
                    write(folder + "/source.yml", source_sections + generate_config(size, 2));
    return ok ? 0 : 1;
}
