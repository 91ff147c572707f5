// Reads YAML files as the server does (SnakeYAML's safe constructor, duplicate keys refused, every
// document read, the first one used, the text decoded as below) and prints, for each file given, one line of JSON: its data,
// or the reader's error.
//
//   java -cp /usr/share/java/snakeyaml.jar Reader.java FILE...
//
// A line is {"root": VALUE, "nodes": [NODE, ...]} or {"error": "message"}. A scalar VALUE keeps its
// type: ["str", s], ["int", digits], ["float", Double.toString], ["bool", b], ["null"],
// ["timestamp", milliseconds since 1970 UTC], ["binary", base64]. A collection VALUE is ["ref", i],
// naming NODE i: ["map", [[KEY, VALUE], ...]] in key order, ["seq", [VALUE, ...]],
// ["set", [VALUE, ...]], or ["tuple", [VALUE, ...]] (an entry of !!pairs). An alias gives the
// collection it names, once in nodes however often it is used, so that a cycle or a chain of
// aliases that doubles at every step is printed in little room.

import java.io.StringReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Base64;
import java.util.Collection;
import java.util.Date;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import org.yaml.snakeyaml.DumperOptions;
import org.yaml.snakeyaml.LoaderOptions;
import org.yaml.snakeyaml.Yaml;
import org.yaml.snakeyaml.constructor.SafeConstructor;
import org.yaml.snakeyaml.representer.Representer;

public class Reader {
    private final IdentityHashMap<Object, Integer> numbers = new IdentityHashMap<>();
    private final List<StringBuilder> nodes = new ArrayList<>();

    public static void main(String[] files) {
        StringBuilder out = new StringBuilder();
        for (String file : files) {
            String line;
            try {
                line = new Reader().print(firstDocument(file));
            } catch (Exception | StackOverflowError error) {
                line = "{\"error\":" + quoted(error.toString()) + "}";
            }
            out.append(line).append('\n');
            if (out.length() > 1 << 16) {
                System.out.print(out);
                out.setLength(0);
            }
        }
        System.out.print(out);
        System.out.flush();
    }

    // The server's settings: no duplicate keys, every other limit as the reader sets it.
    private static Object firstDocument(String file) throws Exception {
        LoaderOptions options = new LoaderOptions();
        options.setAllowDuplicateKeys(false);
        DumperOptions dumper = new DumperOptions();
        Yaml yaml = new Yaml(new SafeConstructor(options), new Representer(dumper), dumper, options);
        Object first = null;
        boolean seen = false;
        for (Object document : yaml.loadAll(new StringReader(text(Files.readAllBytes(Path.of(file)))))) {
            if (!seen) first = document;
            seen = true;
        }
        return first;
    }

    // The file's text as the server is handed it: a byte-order mark tells UTF-16 from UTF-8, as
    // SnakeYAML's own stream reader tells them, and bytes that are not UTF-8 become U+FFFD (the
    // stream reader would refuse them).
    private static String text(byte[] bytes) {
        if (bytes.length >= 2 && (bytes[0] & 0xff) == 0xfe && (bytes[1] & 0xff) == 0xff) {
            return new String(bytes, 2, bytes.length - 2, StandardCharsets.UTF_16BE);
        }
        if (bytes.length >= 2 && (bytes[0] & 0xff) == 0xff && (bytes[1] & 0xff) == 0xfe) {
            return new String(bytes, 2, bytes.length - 2, StandardCharsets.UTF_16LE);
        }
        boolean bom = bytes.length >= 3 && (bytes[0] & 0xff) == 0xef && (bytes[1] & 0xff) == 0xbb && (bytes[2] & 0xff) == 0xbf;
        return bom ? new String(bytes, 3, bytes.length - 3, StandardCharsets.UTF_8) : new String(bytes, StandardCharsets.UTF_8);
    }

    private String print(Object root) {
        String value = value(root);
        StringBuilder line = new StringBuilder("{\"root\":").append(value).append(",\"nodes\":[");
        for (int i = 0; i < nodes.size(); ++i) line.append(i == 0 ? "" : ",").append(nodes.get(i));
        return line.append("]}").toString();
    }

    private String value(Object data) {
        if (data == null) return "[\"null\"]";
        if (data instanceof String) return "[\"str\"," + quoted((String) data) + "]";
        if (data instanceof Boolean) return "[\"bool\"," + data + "]";
        if (data instanceof Integer || data instanceof Long || data instanceof java.math.BigInteger) {
            return "[\"int\",\"" + data + "\"]";
        }
        if (data instanceof Double) return "[\"float\",\"" + data + "\"]";
        if (data instanceof Date) return "[\"timestamp\",\"" + ((Date) data).getTime() + "\"]";
        if (data instanceof byte[]) return "[\"binary\",\"" + Base64.getEncoder().encodeToString((byte[]) data) + "\"]";
        Integer known = numbers.get(data);
        if (known != null) return "[\"ref\"," + known + "]";
        int number = nodes.size();
        numbers.put(data, number);
        StringBuilder node = new StringBuilder();
        nodes.add(node);
        if (data instanceof Map) {
            node.append("[\"map\",[");
            boolean first = true;
            for (Map.Entry<?, ?> entry : ((Map<?, ?>) data).entrySet()) {
                node.append(first ? "" : ",").append('[').append(value(entry.getKey())).append(',')
                    .append(value(entry.getValue())).append(']');
                first = false;
            }
            node.append("]]");
        } else if (data instanceof Collection || data instanceof Object[]) {
            String kind = data instanceof Set ? "set" : data instanceof List ? "seq" : "tuple";
            Iterable<?> items = data instanceof Object[] ? Arrays.asList((Object[]) data) : (Collection<?>) data;
            node.append("[\"").append(kind).append("\",[");
            boolean first = true;
            for (Object item : items) {
                node.append(first ? "" : ",").append(value(item));
                first = false;
            }
            node.append("]]");
        } else {
            throw new IllegalStateException("a value of a type the safe constructor does not make: " + data.getClass().getName());
        }
        return "[\"ref\"," + number + "]";
    }

    // A JSON string; every character outside printable ASCII as \\u and its UTF-16 units.
    private static String quoted(String text) {
        StringBuilder out = new StringBuilder("\"");
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c == '"' || c == '\\') {
                out.append('\\').append(c);
            } else if (c >= 0x20 && c < 0x7f) {
                out.append(c);
            } else {
                out.append(String.format("\\u%04x", (int) c));
            }
        }
        return out.append('"').toString();
    }
}
