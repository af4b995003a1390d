import { svelte } from "@sveltejs/vite-plugin-svelte";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [svelte()],
  // Component tests mount into a DOM, so they need Svelte's browser build, not its server one.
  resolve: process.env.VITEST ? { conditions: ["browser"] } : undefined,
  // The development build of the window loads the page from here.
  // The catalogues in ../lang are shared with the native programs, so the server may read them.
  server: { port: 1430, strictPort: true, host: "127.0.0.1", fs: { allow: [".", "../lang"] } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    rollupOptions: {
      // The bridge is a module of its own with all its exports kept, so that end-to-end tests can
      // import the very instance the page uses and watch calls, events and drops go through it.
      input: { index: "index.html", bridge: "src/lib/bridge.ts" },
      preserveEntrySignatures: "exports-only",
      output: { minifyInternalExports: false },
    },
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
    // Unit tests read the page in Swedish unless a test chooses otherwise, and build every card whole.
    setupFiles: ["src/test_language.ts", "src/test_view.ts"],
  },
});
