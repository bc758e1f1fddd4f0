; toon11dx_vs: skinned shading over two bones of the palette in c0..c71.
vs.1.1
mul r0, v1.zyxw, c78.x      ; 3 x the bone bytes
mov a0.x, r0.x
mul r1, v1.y, c[a0.x + 0]
mul r2, v1.y, c[a0.x + 1]
mul r3, v1.y, c[a0.x + 2]
sub r4.x, c78.y, v1.y
mov a0.x, r0.z
mad r1, r4.x, c[a0.x + 0], r1
mad r2, r4.x, c[a0.x + 1], r2
mad r3, r4.x, c[a0.x + 2], r3
dp4 r6.x, v0, r1            ; p'
dp4 r6.y, v0, r2
dp4 r6.z, v0, r3
dp3 r5.x, v2, r1            ; N = normalize(v2 . R_k)
dp3 r5.y, v2, r2
dp3 r5.z, v2, r3
dp3 r5.w, r5, r5
rsq r5.w, r5.w
mul r5.xyz, r5, r5.w
dp3 r8.x, r5, c76           ; d = N . c76
mad oT1.xy, r8.x, c78.z, c78.z
mul r7, r6.x, c72
mad r7, r6.y, c73, r7
mad r7, r6.z, c74, r7
add r7, r7, c75
mov oPos, r7
mad oFog.x, r7.w, c77.x, c77.y
mov oT0.xy, v3
mov oD0, c78.y
