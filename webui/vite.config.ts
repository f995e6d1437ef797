import { defineConfig } from 'vite';

// The page runs inside QtWebEngine 6.4 (Chromium 102) from Qt resources, so
// every path is relative and nothing newer than Chrome 102 is emitted.
export default defineConfig({
  base: './',
  build: {
    target: 'chrome102',
    outDir: process.env.ZELK_WEBUI_OUT || 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    // Fixed names: the Qt resource list is written before the build runs.
    rollupOptions: {
      output: { entryFileNames: 'assets/index.js', chunkFileNames: 'assets/[name].js', assetFileNames: 'assets/[name][extname]' },
    },
  },
});
