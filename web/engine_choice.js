// Which of the two engines this browser runs: the one built with WebAssembly's
// 128-bit SIMD where the browser validates a tiny SIMD module, else the plain
// one. Both give the same lists; the page and its workers load the same one.
(function (root) {
  'use strict';

  // A module of one function returning a v128 constant.
  const SIMD_MODULE = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // magic, version
    0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,  // type: () -> v128
    0x03, 0x02, 0x01, 0x00,  // one function of that type
    0x0a, 0x16, 0x01, 0x14, 0x00, 0xfd, 0x0c,  // its code: v128.const ...
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b,  // ... 0, end
  ]);

  const simd = typeof WebAssembly === 'object' && WebAssembly.validate(SIMD_MODULE);
  const choice = {
    simd,
    SIMD_MODULE,
    // The engine's loader, which defines createTidlistEngine, and its module.
    script: simd ? 'tidlist_engine_simd128.js' : 'tidlist_engine.js',
    wasm: simd ? 'tidlist_engine_simd128.wasm' : 'tidlist_engine.wasm',
    // Compiles the engine's module once, for the page and every worker (a compiled
    // module passes to a worker in a message).
    async compile() {
      try {
        return await WebAssembly.compileStreaming(fetch(choice.wasm));
      } catch (error) {
        // A host that serves .wasm with another content type.
        return WebAssembly.compile(await (await fetch(choice.wasm)).arrayBuffer());
      }
    },
    // The options of createTidlistEngine that make an instance of `module` (when given)
    // in place of fetching and compiling the module again.
    withModule(module) {
      if (!module) return {};
      return {
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
          return {};
        },
      };
    },
    // In a page: loads the loader; resolves once createTidlistEngine is defined.
    load() {
      return new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = choice.script;
        script.onload = () => resolve();
        script.onerror = () => reject(new Error(`${choice.script} did not load`));
        document.head.append(script);
      });
    },
  };

  if (typeof module !== 'undefined' && module.exports) module.exports = choice;
  else root.TidlistEngineChoice = choice;
})(typeof self !== 'undefined' ? self : this);
