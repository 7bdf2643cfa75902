"""Text tables for the build's table generators: C string literals, and
blocks of strings that rows refer to by 32-bit offsets instead of pointers
(which the loader would have to relocate at every start of a program)."""


class TableError(Exception):
    pass


def c_string(text):
    if text is None:
        return "nullptr"
    out = ['"']
    for ch in text.encode("utf-8"):
        c = chr(ch)
        if c == '"' or c == "\\":
            out.append("\\" + c)
        elif c == "\t":
            out.append("\\t")
        elif c == "\n":
            out.append("\\n")
        elif 32 <= ch < 127:
            # Keep "??" sequences from forming trigraphs.
            if c == "?" and out[-1].endswith("?"):
                out.append('""')
            out.append(c)
        else:
            out.append('\\%03o' % ch)
    out.append('"')
    return "".join(out)


class StringPool:
    """The strings of a table as one block of null-ended strings, so that
    rows hold offsets instead of pointers (which would need relocating at
    start-up).  Equal strings share one offset; null has the reserved
    offset NO_STRING, apart from "", which has an offset of its own."""

    NO_STRING = 0xffffffff

    def __init__(self, none="OPTION_NO_STRING"):
        self.none = none  # the C name of NO_STRING
        self.offsets = {}
        self.strings = []
        self.size = 0

    def offset(self, text):
        if text is None:
            return self.NO_STRING
        at = self.offsets.get(text)
        if at is None:
            at = self.size
            self.offsets[text] = at
            self.strings.append(text)
            self.size += len(text.encode("utf-8")) + 1
            if self.size >= self.NO_STRING:
                raise TableError("string block too large")
        return at

    def ref(self, text):
        """The offset as a C initializer."""
        at = self.offset(text)
        return self.none if at == self.NO_STRING else "%du" % at

    def emit(self, name, declaration="const char"):
        """The block's definition as lines of C, each string on a line of
        its own with its offset."""
        out = ["%s %s[] =" % (declaration, name)]
        at = 0
        for n, text in enumerate(self.strings):
            end = ";" if n == len(self.strings) - 1 else ""
            out.append('    %s "\\0"%s  // %d' % (c_string(text), end, at))
            at += len(text.encode("utf-8")) + 1
        if not self.strings:
            out.append('    "";')
        return out
