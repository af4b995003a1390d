import { defineConfig } from "vitest/config";

// End-to-end tests: the built page in Debian's Chromium against klarvo-bridge --http.
export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.test.ts"],
    environment: "node",
    testTimeout: 60000,
    hookTimeout: 60000,
    expect: { poll: { timeout: 20000, interval: 50 } },
  },
});
