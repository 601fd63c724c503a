// Reads PDF files with Apache PDFBox as a viewer would, for
// tests/tools/pdf_save_roads.py: one JSON line per file,
//   {"file": NAME, "ok": BOOL, "warnings": [...], "error": TEXT}
// where warnings are what PDFBox logged at warning level or above while it
// read the file, what its strict parser refused, and what this reader found
// wrong: a destination that leads to no page, an annotation whose /P is not
// the page that holds it, a signature whose ByteRange does not cover its
// revision but the contents.
//
//   java -cp CLASSES:pdfbox2.jar:fontbox2.jar:commons-logging.jar ReadPdf
//        [--password=P] [--pages=N] FILE...
//
// --pages=N reads the first N pages (0: the first four and the last).
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;

import org.apache.commons.logging.Log;
import org.apache.pdfbox.io.RandomAccessBufferedFileInputStream;
import org.apache.pdfbox.pdfparser.PDFParser;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentCatalog;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageTree;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.interactive.action.PDAction;
import org.apache.pdfbox.pdmodel.interactive.action.PDActionGoTo;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationLink;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.destination.PDDestination;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.destination.PDNamedDestination;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.destination.PDPageDestination;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineItem;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineNode;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDField;
import org.apache.pdfbox.rendering.PDFRenderer;
import org.apache.pdfbox.text.PDFTextStripper;

public final class ReadPdf {
    // What PDFBox logs while one file is read; commons-logging is pointed at
    // this class by the system property the command line sets.
    static final List<String> logged = new ArrayList<>();

    public static final class Collect implements Log {
        public Collect(String name) {}
        private static void add(Object m, Throwable t) {
            synchronized (logged) {
                logged.add(String.valueOf(m) + (t != null && t.getMessage() != null ? " (" + t.getMessage() + ")" : ""));
            }
        }
        public boolean isDebugEnabled() { return false; }
        public boolean isErrorEnabled() { return true; }
        public boolean isFatalEnabled() { return true; }
        public boolean isInfoEnabled() { return false; }
        public boolean isTraceEnabled() { return false; }
        public boolean isWarnEnabled() { return true; }
        public void trace(Object m) {}
        public void trace(Object m, Throwable t) {}
        public void debug(Object m) {}
        public void debug(Object m, Throwable t) {}
        public void info(Object m) {}
        public void info(Object m, Throwable t) {}
        public void warn(Object m) { add(m, null); }
        public void warn(Object m, Throwable t) { add(m, t); }
        public void error(Object m) { add(m, null); }
        public void error(Object m, Throwable t) { add(m, t); }
        public void fatal(Object m) { add(m, null); }
        public void fatal(Object m, Throwable t) { add(m, t); }
    }

    private static String quote(String s) {
        StringBuilder b = new StringBuilder("\"");
        for (char c : s.toCharArray()) {
            if (c == '"' || c == '\\') b.append('\\').append(c);
            else if (c < 0x20) b.append(String.format("\\u%04x", (int) c));
            else b.append(c);
        }
        return b.append('"').toString();
    }

    // The page a destination leads to, or -1; null when it names none.
    private static Integer pageOf(PDDocument doc, PDDestination dest) throws Exception {
        if (dest == null) return null;
        if (dest instanceof PDNamedDestination) {
            PDPageDestination d = doc.getDocumentCatalog().findNamedDestinationPage((PDNamedDestination) dest);
            return d == null ? -1 : pageOf(doc, d);
        }
        if (dest instanceof PDPageDestination) {
            PDPageDestination d = (PDPageDestination) dest;
            if (d.getPage() == null) return d.getPageNumber() >= 0 && d.getPageNumber() < doc.getNumberOfPages() ? d.getPageNumber() : -1;
            return doc.getPages().indexOf(d.getPage());
        }
        return null;
    }

    private static PDDestination goTo(PDAction action) {
        if (action instanceof PDActionGoTo) {
            try {
                return ((PDActionGoTo) action).getDestination();
            } catch (Exception e) {
                return null;
            }
        }
        return null;
    }

    private static void outline(PDDocument doc, PDOutlineNode node, List<String> found, int depth,
                                Map<Object, Boolean> seen) throws Exception {
        if (node == null || depth > 64) return;
        for (PDOutlineItem item : node.children()) {
            if (seen.put(item.getCOSObject(), true) != null) {
                found.add("outline item reached twice");
                return;
            }
            PDDestination dest = item.getDestination();
            if (dest == null) dest = goTo(item.getAction());
            Integer page = pageOf(doc, dest);
            if (page != null && page < 0) found.add("unresolved destination: outline item \"" + item.getTitle() + "\"");
            outline(doc, item, found, depth + 1, seen);
        }
    }

    // Each signature's ByteRange: from the start of the file to its
    // contents' "<", from after their ">" to the end of a revision.
    private static void signatures(PDDocument doc, byte[] bytes, List<String> found) throws Exception {
        for (PDSignature sig : doc.getSignatureDictionaries()) {
            int[] r = sig.getByteRange();
            if (r == null || r.length != 4) {
                found.add("signature without a ByteRange of four numbers");
                continue;
            }
            long end = (long) r[2] + r[3];
            if (r[0] != 0 || r[1] <= 0 || r[2] <= r[1] || r[3] < 0 || end > bytes.length) {
                found.add("signature ByteRange outside the file");
                continue;
            }
            if (bytes[r[1]] != '<' || bytes[r[2] - 1] != '>') {
                found.add("signature ByteRange leaves out more than the contents");
                continue;
            }
            String tail = new String(bytes, (int) Math.max(0, end - 8), (int) Math.min(8, end), StandardCharsets.ISO_8859_1);
            if (!tail.replaceAll("[\\r\\n]+$", "").endsWith("%%EOF")) found.add("signature ByteRange does not end at a revision's end");
        }
    }

    private static void read(String path, String password, int first, List<String> found) throws Exception {
        byte[] bytes = Files.readAllBytes(new File(path).toPath());
        // The strict parser first: what it refuses is a complaint.
        try (RandomAccessBufferedFileInputStream in = new RandomAccessBufferedFileInputStream(new File(path))) {
            PDFParser strict = new PDFParser(in, password);
            strict.setLenient(false);
            strict.parse();
            strict.getPDDocument().close();
        } catch (Exception e) {
            found.add("strict parser: " + e.getMessage());
        }
        try (PDDocument doc = PDDocument.load(new File(path), password)) {
            PDPageTree pages = doc.getPages();
            int count = doc.getNumberOfPages();
            List<Integer> read = new ArrayList<>();
            if (first > 0) {
                for (int i = 0; i < Math.min(first, count); i++) read.add(i);
            } else {
                for (int i = 0; i < Math.min(4, count); i++) read.add(i);
                if (count > 4) read.add(count - 1);
            }
            int index = 0;
            Map<Object, Integer> pageIndex = new IdentityHashMap<>();
            for (PDPage page : pages) {
                pageIndex.put(page.getCOSObject(), index++);
                PDRectangle box = page.getMediaBox();
                if (box == null || box.getWidth() <= 0 || box.getHeight() <= 0) found.add("page without a usable media box");
            }
            if (index != count) found.add("page tree walks " + index + " pages of " + count);
            PDFRenderer renderer = new PDFRenderer(doc);
            PDFTextStripper text = new PDFTextStripper();
            for (int i : read) {
                // A page PDFBox cannot draw or read is said, and the next
                // pages are read all the same.
                try {
                    renderer.renderImageWithDPI(i, 12);
                    text.setStartPage(i + 1);
                    text.setEndPage(i + 1);
                    text.getText(doc);
                } catch (Exception e) {
                    found.add("page not read: " + e.getClass().getSimpleName() + ": " + e.getMessage());
                }
                PDPage page = pages.get(i);
                for (PDAnnotation a : page.getAnnotations()) {
                    PDPage p = a.getPage();
                    if (p != null && p.getCOSObject() != page.getCOSObject()) {
                        Integer at = pageIndex.get(p.getCOSObject());
                        found.add("annotation " + a.getSubtype() + " /P names " + (at == null ? "no page of the document" : "another page"));
                    }
                    if (a instanceof PDAnnotationLink) {
                        PDAnnotationLink link = (PDAnnotationLink) a;
                        PDDestination dest = link.getDestination();
                        if (dest == null) dest = goTo(link.getAction());
                        Integer to = pageOf(doc, dest);
                        if (to != null && to < 0) found.add("unresolved destination: link annotation");
                    }
                }
            }
            PDDocumentCatalog catalog = doc.getDocumentCatalog();
            outline(doc, catalog.getDocumentOutline(), found, 0, new IdentityHashMap<>());
            PDAcroForm form = catalog.getAcroForm();
            if (form != null) {
                for (PDField field : form.getFieldTree()) {
                    field.getFullyQualifiedName();
                    field.getValueAsString();
                }
            }
            signatures(doc, bytes, found);
        }
    }

    public static void main(String[] args) {
        String password = "";
        int first = 0;
        for (String a : args) {
            if (a.startsWith("--password=")) {
                password = a.substring(11);
                continue;
            }
            if (a.startsWith("--pages=")) {
                first = Integer.parseInt(a.substring(8));
                continue;
            }
            synchronized (logged) {
                logged.clear();
            }
            List<String> found = new ArrayList<>();
            String error = null;
            try {
                read(a, password, first, found);
            } catch (Throwable e) {
                error = e.getClass().getSimpleName() + ": " + e.getMessage();
            }
            StringBuilder out = new StringBuilder("{\"file\": ").append(quote(new File(a).getName()));
            out.append(", \"ok\": ").append(error == null);
            if (error != null) out.append(", \"error\": ").append(quote(error));
            out.append(", \"warnings\": [");
            List<String> all = new ArrayList<>();
            synchronized (logged) {
                all.addAll(logged);
            }
            all.addAll(found);
            for (int i = 0; i < all.size(); i++) out.append(i > 0 ? ", " : "").append(quote(all.get(i)));
            System.out.println(out.append("]}"));
            System.out.flush();
        }
    }
}
