/*
 * Counts the events libyaml and libfyaml produce for one string, each compiled only when its build
 * macro is defined.
 */
#include "parser_peers.h"

#ifdef HAVE_LIBYAML
#include <yaml.h>

std::size_t libyaml_events(const std::string& text) {
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) return 0;
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::size_t count = 0;
    for (bool done = false; !done;) {
        yaml_event_t event;
        // A parse failure discards the count, so 0 signals an error; the stream-end event is
        // counted too.
        if (!yaml_parser_parse(&parser, &event)) {
            count = 0;
            break;
        }
        done = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
        ++count;
    }
    yaml_parser_delete(&parser);
    return count;
}
#endif

#ifdef HAVE_LIBFYAML
#include <libfyaml.h>

std::size_t libfyaml_events(const std::string& text) {
    // The quiet flag suppresses the parser's diagnostic output.
    const fy_parse_cfg config{nullptr, static_cast<fy_parse_cfg_flags>(FYPCF_QUIET), nullptr, nullptr};
    fy_parser* parser = fy_parser_create(&config);
    if (parser == nullptr) return 0;
    std::size_t count = 0;
    if (fy_parser_set_string(parser, text.data(), text.size()) == 0) {
        // A null event ends the loop both at the stream's end and on an error, so the stream error
        // is checked afterwards.
        while (fy_event* event = fy_parser_parse(parser)) {
            fy_parser_event_free(parser, event);
            ++count;
        }
        if (fy_parser_get_stream_error(parser)) count = 0;
    }
    fy_parser_destroy(parser);
    return count;
}
#endif
