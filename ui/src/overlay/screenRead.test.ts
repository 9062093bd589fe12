import { describe, expect, it } from 'vitest';
import { decodeFrameReply, frameSizeHeaders, sampleRegion, type SampleEnv } from './screenRead';

function frame(width: number, height: number, extra = 0): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(8 + width * height * 4 + extra);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, width, true);
  view.setUint32(4, height, true);
  bytes[8] = 7;
  return bytes;
}

describe('raw frames', () => {
  it('a frame decodes only when its length matches its header', () => {
    const decoded = decodeFrameReply(frame(3, 2).buffer);
    expect(decoded?.width).toBe(3);
    expect(decoded?.height).toBe(2);
    expect(decoded?.pixels[0]).toBe(7);
    expect(decodeFrameReply(frame(3, 2, 1).buffer)).toBeNull();
    expect(decodeFrameReply(frame(3, 2).subarray(0, 8 + 23))).toBeNull();
    expect(decodeFrameReply(frame(0, 2).buffer)).toBeNull();
    expect(decodeFrameReply(new Uint8Array(4))).toBeNull();
    expect(decodeFrameReply('frame')).toBeNull();
    expect(decodeFrameReply([...frame(1, 1)])?.width).toBe(1);
  });

  it('frame size headers are whole non-negative numbers', () => {
    expect(frameSizeHeaders(1920.7, -3)).toEqual({
      'x-frame-width': '1920',
      'x-frame-height': '0',
    });
  });
});

describe('sampleRegion', () => {
  // Canvases that only remember their size and what was drawn onto them.
  function env(reply: () => Promise<unknown>, asked: unknown[] = []): SampleEnv {
    return {
      read: (request) => {
        asked.push(request);
        return reply();
      },
      viewport: () => ({ width: 1280, height: 720 }),
      canvas: (width, height) =>
        ({
          width,
          height,
          getContext: () => ({ putImageData: () => undefined, drawImage: () => undefined }),
        }) as unknown as HTMLCanvasElement,
    };
  }

  it('a large sample comes back at most 512 px on its longer side', async () => {
    globalThis.ImageData ??= class {
      constructor(
        readonly data: Uint8ClampedArray,
        readonly width: number,
        readonly height: number,
      ) {}
    } as unknown as typeof ImageData;
    const asked: unknown[] = [];
    const canvas = await sampleRegion(
      { x: 1, y: 2, width: 3, height: 4 },
      { requireExclusion: true },
      env(async () => frame(1000, 400).buffer, asked),
    );
    expect([canvas?.width, canvas?.height]).toEqual([512, 205]);
    expect(asked).toEqual([
      {
        x: 1,
        y: 2,
        width: 3,
        height: 4,
        viewportWidth: 1280,
        viewportHeight: 720,
        allowHide: false,
      },
    ]);
  });

  it('a failed or malformed read is no sample', async () => {
    const rect = { x: 0, y: 0, width: 4, height: 4 };
    const refused = env(() => Promise.reject(new Error('A screen read is already in progress')));
    expect(await sampleRegion(rect, { requireExclusion: false }, refused)).toBeNull();
    expect(
      await sampleRegion(
        rect,
        { requireExclusion: false },
        env(async () => new ArrayBuffer(3)),
      ),
    ).toBeNull();
  });
});
