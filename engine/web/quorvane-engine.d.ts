// Types of the engine's generated WebAssembly loader as the worker uses it.

declare module '@engine-build/wasm/quorvane-engine.mjs' {
  export interface QuorvaneEngineModule {
    openEngine(onMessage: (message: unknown, transfer: ArrayBuffer[]) => void): {
      post(message: unknown): void
      close(): void
    }
  }
  export default function createQuorvaneEngineModule(options?: {
    locateFile?: (path: string, prefix: string) => string
  }): Promise<QuorvaneEngineModule>
}

declare module '@engine-build/wasm/quorvane-engine.wasm?url' {
  const url: string
  export default url
}
