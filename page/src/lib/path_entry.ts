// "Lägg till sökväg…" in a browser, and files pasted there: text that names local files, one a line,
// as absolute paths or as file: addresses (a copied text/uri-list).

export interface PathEntry {
  paths: string[];
  /** Lines that name no absolute local path. */
  rejected: string[];
}

function localPath(line: string): string | null {
  if (line.startsWith("/")) return line;
  if (!line.startsWith("file://")) return null;
  try {
    const url = new URL(line);
    if (url.host !== "" && url.host !== "localhost") return null;
    return decodeURIComponent(url.pathname);
  } catch {
    return null;
  }
}

/** The local paths of the text's lines; blank lines and a uri-list's "#" comments are skipped. */
export function pathsFromText(text: string): PathEntry {
  const entry: PathEntry = { paths: [], rejected: [] };
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === "" || line.startsWith("#")) continue;
    const path = localPath(line);
    if (path === null) entry.rejected.push(line);
    else entry.paths.push(path);
  }
  return entry;
}
